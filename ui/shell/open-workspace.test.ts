// @vitest-environment happy-dom
import { signal } from '@preact/signals';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeState, type VaultState } from '../records';
import { createAppStore, EMPTY_STATE } from './app-store';
import type { BackendStatus, DocumentChangeListener, ReloadNotice, WorkspaceVault } from './contracts';
import { PaneStore } from './panes/pane-store';
import { PrefStore, PrefWriter } from './prefs';
import { listenForTheme, theme } from './theme';
import { openWorkspace } from './open-workspace';

function vaultDouble() {
  const status = signal<BackendStatus>({
    online: true,
    pending: 0,
    locked: false,
    channel: 'kavra-encrypted',
  });
  const remotes = new Set<(notice: ReloadNotice) => void>();
  let onChange: DocumentChangeListener = () => {};
  let finishInit!: (state: VaultState) => void;
  const saved: [Record<string, unknown>, Record<string, unknown> | undefined][] = [];
  const vault: WorkspaceVault = {
    backend: {
      status,
      init: () => new Promise((resolve) => (finishInit = (state) => resolve({ state }))),
      onRemote: (listener) => {
        remotes.add(listener);
        return () => remotes.delete(listener);
      },
    },
    savePrefs: async (next, base) => {
      saved.push([next, base]);
    },
    close: vi.fn(),
  };
  return {
    vault,
    status,
    saved,
    remotes,
    create: (listener: DocumentChangeListener) => ((onChange = listener), vault),
    change: (prefs: Record<string, unknown>, fromStorage: boolean) => onChange({ prefs }, fromStorage),
    finishInit: (state: VaultState) => finishInit(state),
  };
}

function setup(prefs: Record<string, unknown> = {}) {
  const store = createAppStore();
  const prefStore = new PrefStore(new PrefWriter());
  const panes = new PaneStore();
  const double = vaultDouble();
  const onPrefs = vi.fn();
  const clearUnsavedWork = vi.fn();
  const workspace = openWorkspace({
    store,
    prefs: prefStore,
    panes,
    document: { prefs },
    createVault: double.create,
    onPrefs,
    clearUnsavedWork,
  });
  return { store, prefStore, panes, double, workspace, onPrefs, clearUnsavedWork };
}

describe('opening and closing the workspace', () => {
  let stopTheme = () => {};
  afterEach(() => stopTheme());

  it('installs preferences and pane sizes, then becomes ready with the first state', async () => {
    const { store, prefStore, panes, double, workspace, onPrefs } = setup({
      theme: 'dark',
      panes: { tree: { size: 320 } },
      'read.librarySort': 'title',
    });
    expect(store.width.value).toBe(window.innerWidth);
    expect(prefStore.get('theme')).toBe('dark');
    expect(panes.width('tree')).toBe(320);
    expect(onPrefs).toHaveBeenCalledWith(expect.objectContaining({ 'read.librarySort': 'title' }));
    expect(store.ready.value).toBe(false);
    const first = makeState([], [], 1);
    double.finishInit(first);
    await workspace.ready;
    expect(store.state.value).toBe(first);
    expect(store.version.value).toBe(1);
    expect(store.ready.value).toBe(true);
  });

  it('mirrors the backend status and replaces the state on every reload notice', async () => {
    const { store, double, workspace } = setup();
    double.finishInit(makeState([], [], 1));
    await workspace.ready;
    double.status.value = { online: true, pending: 2, locked: false, channel: 'kavra-encrypted' };
    expect(store.status.value.pending).toBe(2);
    const reloaded = makeState([], [], 2);
    for (const listener of double.remotes) listener({ kind: 'reload', state: reloaded });
    expect(store.state.value).toBe(reloaded);
    expect(store.version.value).toBe(2);
  });

  it('a reload from storage re-installs preferences and hands the theme to the root', () => {
    stopTheme = listenForTheme();
    const { prefStore, panes, double } = setup({ theme: 'light' });
    double.change({ theme: 'dark', panes: { tree: { collapsed: true } } }, true);
    expect(prefStore.get('theme')).toBe('dark');
    expect(theme.value).toBe('dark');
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(panes.collapsed('tree')).toBe(true);
    double.change({ theme: 'light' }, false);
    expect(theme.value).toBe('dark');
  });

  it('preference and pane changes reach the backend preference save with the previous object', async () => {
    const { prefStore, panes, double } = setup({ theme: 'light' });
    await prefStore.set('theme', 'dark');
    expect(double.saved.at(-1)).toEqual([{ theme: 'dark' }, { theme: 'light' }]);
    panes.reset('tree');
    await Promise.resolve();
    expect(double.saved.at(-1)?.[0]).toEqual({ theme: 'dark', panes: { tree: { size: 280 } } });
  });

  it('closing forgets the state, the preferences and unsaved work, and closes the backend', async () => {
    const { store, prefStore, double, workspace, clearUnsavedWork } = setup({ theme: 'dark' });
    double.finishInit(makeState([], [], 1));
    await workspace.ready;
    workspace.close();
    expect(store.state.value).toBe(EMPTY_STATE);
    expect(store.ready.value).toBe(false);
    expect(prefStore.installed).toBe(false);
    expect(clearUnsavedWork).toHaveBeenCalledOnce();
    expect(double.vault.close).toHaveBeenCalledOnce();
    for (const listener of double.remotes) listener({ kind: 'reload', state: makeState([], [], 9) });
    expect(store.state.value).toBe(EMPTY_STATE);
  });

  it('a state arriving after close is dropped', async () => {
    const { store, double, workspace } = setup();
    workspace.close();
    double.finishInit(makeState([], [], 1));
    await workspace.ready;
    expect(store.state.value).toBe(EMPTY_STATE);
    expect(store.ready.value).toBe(false);
  });
});
