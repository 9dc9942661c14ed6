import { signal } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { makeState, type Notebook } from '../records';
import { createLibrary, type LibraryHost } from './controller';
import { paneMenuItems, tabMenuItems } from './menus';
import { libraryRailActions } from './rail-actions';

function library() {
  const prefs: Record<string, unknown> = {};
  const host: LibraryHost = {
    state: signal(makeState([])),
    notebook: signal<Notebook | undefined>(undefined),
    ready: signal(true),
    dispatch: async () => undefined,
    prefs: { get: (key) => prefs[key], set: (key, value) => void (prefs[key] = value) },
    convertBook: () => Promise.reject(new Error('unused')),
    saveUnsavedWork: async () => undefined,
    vaultIdle: async () => undefined,
    retryPreferences: async () => undefined,
  };
  return createLibrary(host);
}

const labels = (items: { label: string; disabled?: string }[]) =>
  items.map((item) => (item.disabled ? `${item.label} (${item.disabled})` : item.label));

describe('tab and pane menus', () => {
  it('offers pin, moves and close for a book tab, and says why a move cannot happen', async () => {
    const lib = library();
    await lib.openBook('note:a');
    expect(lib.layout.value.panes[0]?.tabs).toEqual(['note:a']);
    expect(labels(tabMenuItems(lib, 'note:a', { openWindow: () => undefined }))).toEqual([
      'Pin',
      'Move to new pane (Open another tab before splitting this pane.)',
      'Open in new window',
      'Close tab',
    ]);
    lib.newTab();
    lib.openNewPane();
    const items = tabMenuItems(lib, 'note:a');
    expect(labels(items)).toEqual(['Pin', 'Move to pane 2', 'Move to new pane', 'Close tab']);
    items[1]!.run();
    expect(lib.layout.value.panes[1]?.tabs).toContain('note:a');
    tabMenuItems(lib, 'note:a')[0]!.run();
    expect(labels(tabMenuItems(lib, 'note:a'))[0]).toBe('Unpin');
  });

  it('offers pane actions and disables a fourth pane', () => {
    const lib = library();
    const options = { sidebarHidden: true, toggleSidebar: () => undefined, openSettings: () => undefined };
    expect(labels(paneMenuItems(lib, 0, options))).toEqual([
      'New tab',
      'Open new pane',
      'Show sidebar',
      'Settings',
    ]);
    lib.openNewPane();
    lib.openNewPane();
    expect(labels(paneMenuItems(lib, 2, { ...options, sidebarHidden: false }))).toEqual([
      'New tab',
      'Open new pane (Up to three reading panes can be open.)',
      'Close pane',
      'Hide sidebar',
      'Settings',
    ]);
  });
});

describe('rail actions', () => {
  it('switch views, sort by reading and open the palette', async () => {
    const lib = library();
    const rail = () => libraryRailActions(lib);
    expect(rail().files).toMatchObject({ label: 'All books', current: true });
    await rail().bookmarks.run();
    expect(lib.filters.value.view).toBe('bookmarks');
    expect(rail().bookmarks.current).toBe(true);
    await rail().recent.run();
    expect([lib.filters.value.view, lib.sort.value, rail().recent.current]).toEqual([
      'collection',
      'last-read',
      true,
    ]);
    rail().search.run();
    expect(lib.paletteOpen.value).toBe(true);
    const before = lib.pickerRequests.value;
    rail()['new-tab'].run();
    expect(lib.pickerRequests.value).toBe(before + 1);
    await lib.openBook('note:a');
    expect(rail().files.current).toBe(false);
  });
});
