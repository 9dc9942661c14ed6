import { describe, expect, it } from 'vitest';
import {
  activeTab,
  closePane,
  closeTab,
  cycleTab,
  initialLayout,
  isPlaceholder,
  moveTab,
  openBook,
  openNewPane,
  PANE_LIMIT_MESSAGE,
  restorePins,
  splitTab,
  SPLIT_ONLY_TAB_MESSAGE,
  togglePin,
  type PaneLayout,
} from './panes';

const tabs = (layout: PaneLayout) =>
  layout.panes.map((pane) => pane.tabs.map((t) => (isPlaceholder(t) ? '*' : t)));

function layoutOf(...panes: string[][]): PaneLayout {
  return { panes: panes.map((list) => ({ tabs: list, active: list[0]! })), current: 0, pinned: [] };
}

describe('tabs and panes', () => {
  it('starts with a collection placeholder, or with the pinned tabs', () => {
    const empty = initialLayout([]);
    expect(activeTab(empty)).toMatch(/^note:read-library-[0-9a-f-]{36}$/);
    expect(tabs(initialLayout(['note:a', 'note:b']))).toEqual([['note:a', 'note:b']]);
  });

  it('opens a book in place of the collection, then beside it, and focuses an open one', () => {
    let layout = openBook(initialLayout([]), 'note:a');
    expect(tabs(layout)).toEqual([['note:a']]);
    layout = openBook(layout, 'note:b');
    expect(tabs(layout)).toEqual([['note:a', 'note:b']]);
    layout = openNewPane(layout);
    layout = openBook(layout, 'note:a');
    expect(tabs(layout)).toEqual([['note:a', 'note:b'], ['*']]);
    expect(layout.current).toBe(0);
    expect(activeTab(layout)).toBe('note:a');
  });

  it('refuses a fourth pane and splitting the only tab of a pane', () => {
    const three = layoutOf(['note:a', 'note:b'], ['note:c'], ['note:d']);
    expect(() => openNewPane(three)).toThrow(PANE_LIMIT_MESSAGE);
    expect(() => splitTab(three, 'note:a')).toThrow(PANE_LIMIT_MESSAGE);
    expect(() => moveTab(three, 'note:b', 'new')).toThrow(PANE_LIMIT_MESSAGE);
    expect(() => splitTab(three, 'note:c')).toThrow(SPLIT_ONLY_TAB_MESSAGE);
  });

  it('splits a tab into a new pane after its own', () => {
    const layout = splitTab(layoutOf(['note:a', 'note:b'], ['note:c']), 'note:a');
    expect(tabs(layout)).toEqual([['note:b'], ['note:a'], ['note:c']]);
    expect(layout.current).toBe(1);
  });

  it('drops a pane emptied by a move, and makes a fresh placeholder when no tab is left', () => {
    const moved = moveTab(layoutOf(['note:a'], ['note:b']), 'note:a', 1);
    expect(tabs(moved)).toEqual([['note:b', 'note:a']]);
    expect(moved.current).toBe(0);
    expect(activeTab(moved)).toBe('note:a');
    const closed = closeTab(layoutOf(['note:a']), 'note:a');
    expect(tabs(closed)).toEqual([['*']]);
  });

  it('activates a neighbour when the active tab closes', () => {
    const layout = {
      ...layoutOf(['note:a', 'note:b', 'note:c']),
      panes: [{ tabs: ['note:a', 'note:b', 'note:c'], active: 'note:c' }],
    };
    expect(activeTab(closeTab(layout, 'note:c'))).toBe('note:b');
    expect(
      activeTab(closeTab({ ...layout, panes: [{ ...layout.panes[0]!, active: 'note:a' }] }, 'note:a')),
    ).toBe('note:b');
  });

  it('closes a pane into its neighbour, keeping books and dropping placeholders', () => {
    const layout = layoutOf(['note:a'], ['note:b', 'note:read-library-x']);
    expect(tabs(closePane(layout, 1))).toEqual([['note:a', 'note:b']]);
    expect(tabs(closePane(layout, 0))).toEqual([['note:b', '*', 'note:a']]);
  });

  it('keeps pinned tabs first and the pin list in tab order', () => {
    let layout = layoutOf(['note:a', 'note:b', 'note:c'], ['note:d']);
    layout = togglePin(layout, 'note:d');
    layout = togglePin(layout, 'note:c');
    expect(tabs(layout)).toEqual([['note:c', 'note:a', 'note:b'], ['note:d']]);
    expect(layout.pinned).toEqual(['note:c', 'note:d']);
    layout = moveTab(layout, 'note:d', 0);
    expect(layout.pinned).toEqual(['note:c', 'note:d']);
    expect(tabs(layout)).toEqual([['note:c', 'note:d', 'note:a', 'note:b']]);
    expect(closeTab(layout, 'note:c').pinned).toEqual(['note:d']);
    expect(togglePin(layout, 'note:read-library-x')).toBe(layout);
  });

  it('cycles the tabs of the current pane', () => {
    const layout = layoutOf(['note:a', 'note:b', 'note:c']);
    expect(activeTab(cycleTab(layout, 1))).toBe('note:b');
    expect(activeTab(cycleTab(layout, -1))).toBe('note:c');
  });

  it('reduces stored pins to at most 200 distinct active books', () => {
    const active = (id: string) => id.startsWith('note:') && id !== 'note:gone';
    expect(restorePins(['note:a', 'note:gone', 7, 'note:a', 'folder:x', 'note:b'], active)).toEqual([
      'note:a',
      'note:b',
    ]);
    expect(restorePins('note:a', active)).toEqual([]);
    const many = Array.from({ length: 250 }, (_, i) => `note:${i}`);
    expect(restorePins(many, active)).toEqual(many.slice(0, 200));
  });
});
