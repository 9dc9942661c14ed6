import type { ComponentType } from 'preact';
import { signal } from '@preact/signals';
import { useEffect } from 'preact/hooks';
import { appStore } from '../app-store';
import { alreadyReloaded, browserPage, loadChunk, startChunkRecovery } from '../chunk-recovery';
import { workspaceReloadSafety } from '../workspace-activity';
import type { UnlockedViewProps } from './unlocked-view';

export const WORKSPACE_LOADING = 'Opening your library…';
export const CODE_MISSING =
  'Part of Quib Read could not be loaded. The window reloads by itself as soon as nothing can be lost.';
export const CODE_MISSING_AFTER_RELOAD =
  'Part of Quib Read could not be loaded, even after a reload. Close this window and open Quib Read again.';
/** The meta element in which the build names the workspace's code file. */
export const WORKSPACE_CHUNK_META = 'kavra-workspace-chunk';
/** How many times the code is loaded again in place before the page is reloaded. */
export const WORKSPACE_RETRIES = 2;

type View = ComponentType<UnlockedViewProps>;
type WorkspaceModule = typeof import('./unlocked-view');

const view = signal<View | null>(null);
let loading: Promise<View> | null = null;

/** The address of the built workspace code, or null where the page does not name it (development). */
export function workspaceChunkAddress(doc: Document = document): string | null {
  return doc.querySelector<HTMLMetaElement>(`meta[name="${WORKSPACE_CHUNK_META}"]`)?.content || null;
}

function accept(module: WorkspaceModule): View {
  view.value = module.UnlockedView;
  return module.UnlockedView;
}

/**
 * Loads the code again under a new address. WebKitGTK remembers a module
 * whose load failed: importing the same address again, even in the reloaded
 * page, fails at once without a request, so only a new address is fetched.
 */
async function retryWorkspace(attempt: number): Promise<void> {
  const address = workspaceChunkAddress();
  if (!address) throw new Error('The workspace code has no known address to load again.');
  const module = (await import(/* @vite-ignore */ `${address}?retry=${attempt}`)) as WorkspaceModule;
  loading = Promise.resolve(accept(module));
  appStore.chunkFailed.value = false;
}

/**
 * Loads the workspace's code (the operation engine, the backend, the library
 * and the readers) once; a failed load sets `chunkFailed` and starts its
 * recovery: loading it again in place, then a reload at a safe moment.
 */
export function loadWorkspace(): Promise<View> {
  loading ??= loadChunk(
    appStore,
    () => import('./unlocked-view'),
    () =>
      void startChunkRecovery(
        workspaceReloadSafety(appStore),
        browserPage(),
        workspaceChunkAddress() ? { attempts: WORKSPACE_RETRIES, run: retryWorkspace } : undefined,
      ),
  ).then(accept, (error: unknown) => {
    loading = null;
    throw error;
  });
  return loading;
}

/** The unlocked workspace, drawn once its code is here; a clear line while it is missing. */
export function LazyWorkspace(props: UnlockedViewProps) {
  const loaded = view.value;
  useEffect(() => {
    if (!loaded) loadWorkspace().catch(() => undefined);
  }, [loaded]);
  if (loaded) {
    const Loaded = loaded;
    return <Loaded {...props} />;
  }
  const failed = appStore.chunkFailed.value;
  return (
    <main class="kavra-unlocked-home" aria-busy={!failed}>
      {failed ? (
        <p class="kavra-notice" role="alert">
          {alreadyReloaded(browserPage()) ? CODE_MISSING_AFTER_RELOAD : CODE_MISSING}
        </p>
      ) : (
        <p class="kavra-lock-text" role="status">
          {WORKSPACE_LOADING}
        </p>
      )}
    </main>
  );
}
