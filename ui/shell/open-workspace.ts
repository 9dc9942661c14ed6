import { emptyState, publishState, trackWindowWidth, type AppStore } from './app-store';
import type { DocumentChangeListener, DocumentWithPrefs, Prefs, WorkspaceVault } from './contracts';
import type { PaneStore } from './panes/pane-store';
import type { PrefStore } from './prefs';
import { announceTheme } from './theme';

export interface WorkspaceOptions {
  store: AppStore;
  prefs: PrefStore;
  panes: PaneStore;
  /** The decrypted, normalised vault document. */
  document: DocumentWithPrefs;
  /** Makes the encrypted local backend; it calls `onChange` after adopting a document. */
  createVault: (onChange: DocumentChangeListener) => WorkspaceVault;
  win?: Window;
  /** Library steps that read preferences: rail order, sort. Runs at open and after every reload. */
  onPrefs?: (prefs: Prefs) => void;
  /** Runs when the first state is published, before `ready` (pinned tabs). */
  onFirstState?: () => void | Promise<void>;
  /** Empties the unsaved-work registry on close. */
  clearUnsavedWork?: () => void;
}

export interface OpenWorkspace {
  vault: WorkspaceVault;
  /** Resolves once the first state is published and `ready` is set. */
  ready: Promise<void>;
  /** Stores pending pane sizes and retries a failed preference save; rejects while that fails. */
  flush: () => Promise<void>;
  close: () => void;
}

/**
 * Opens the workspace over an unlocked vault: preferences, pane sizes,
 * backend, status mirror and reload notices. Closing forgets every record.
 */
export function openWorkspace(options: WorkspaceOptions): OpenWorkspace {
  const { store, prefs, panes } = options;
  const win = options.win ?? window;
  let closed = false;
  const stopWidth = trackWindowWidth(store, win);

  const installPrefs = (values: Prefs | undefined) => {
    prefs.install(values);
    panes.load(prefs.get('panes'));
    options.onPrefs?.(prefs.values ?? {});
  };
  installPrefs(options.document.prefs);

  // A document read from storage was written by another window: its
  // preferences replace ours as a whole and its theme goes to the root.
  const vault = options.createVault((document, fromStorage) => {
    if (closed || !fromStorage) return;
    installPrefs(document.prefs);
    announceTheme(document.prefs?.theme, win);
  });
  const { backend } = vault;
  prefs.writer.attach((next, base) => vault.savePrefs({ ...next }, { ...base }));
  panes.setPersist((sizes) => void prefs.set('panes', sizes));

  const stopStatus = backend.status.subscribe((status) => {
    if (!closed) store.status.value = status;
  });
  const stopRemote = backend.onRemote((notice) => {
    if (!closed && notice.kind === 'reload') publishState(store, notice.state);
  });

  const ready = backend.init().then(async ({ state }) => {
    if (closed) return;
    publishState(store, state);
    await options.onFirstState?.();
    if (!closed) store.ready.value = true;
  });

  const flush = async () => {
    panes.flush();
    await prefs.writer.retry();
  };

  const close = () => {
    if (closed) return;
    closed = true;
    stopWidth();
    stopStatus();
    stopRemote();
    panes.dispose();
    panes.setPersist(() => {});
    emptyState(store);
    options.clearUnsavedWork?.();
    prefs.clear();
    prefs.writer.attach(null);
    vault.close();
  };

  return { vault, ready, flush, close };
}
