import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { appStore } from '../app-store';
import { alreadyReloaded, browserPage, loadChunk, startChunkRecovery } from '../chunk-recovery';
import { workspaceReloadSafety } from '../workspace-activity';
import type { UnlockedViewProps } from './unlocked-view';

export const WORKSPACE_LOADING = 'Opening your library…';
export const CODE_MISSING =
  'Part of Quib Read could not be loaded. The window reloads by itself as soon as nothing can be lost.';
export const CODE_MISSING_AFTER_RELOAD =
  'Part of Quib Read could not be loaded, even after a reload. Close this window and open Quib Read again.';

type View = ComponentType<UnlockedViewProps>;

let view: View | null = null;
let loading: Promise<View> | null = null;

/**
 * Loads the workspace's code (the operation engine, the backend, the library
 * and the readers) once; a failed load sets `chunkFailed` and starts waiting
 * for a safe moment to reload.
 */
export function loadWorkspace(): Promise<View> {
  loading ??= loadChunk(
    appStore,
    () => import('./unlocked-view'),
    () => void startChunkRecovery(workspaceReloadSafety(appStore), browserPage()),
  ).then(
    (module) => (view = module.UnlockedView),
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

/** The unlocked workspace, drawn once its code is here; a clear line while it is missing. */
export function LazyWorkspace(props: UnlockedViewProps) {
  const [loaded, setLoaded] = useState<View | null>(() => view);
  useEffect(() => {
    if (loaded) return;
    let live = true;
    loadWorkspace().then(
      (component) => live && setLoaded(() => component),
      () => undefined,
    );
    return () => {
      live = false;
    };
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
