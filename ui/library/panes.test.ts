import { describe, expect, it } from 'vitest';
import {
  activeTab,
  closePane,
  closeTab,
  cycleTab,
  initialLayout,
  isPlaceholder,
  moveTab,
  newTab,
  openBook,
  openNewPane,
  PANE_LIMIT_MESSAGE,
  restoreLayout,
  restorePins,
  splitTab,
  storedWorkspace,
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

  describe('a stored workspace read back', () => {
    const active = (id: string) => /^note:[a-z0-9]+$/.test(id) && id !== 'note:gone';
    const stored = (panes: { tabs: unknown[]; active?: unknown }[], current: unknown = 0) => ({
      panes,
      current,
    });

    it('comes back as it was stored, collection tabs under new ids', () => {
      let layout = openBook(initialLayout([]), 'note:a');
      layout = openBook(layout, 'note:b');
      layout = openNewPane(layout);
      layout = openBook(layout, 'note:c');
      layout = newTab(layout);
      const back = restoreLayout(JSON.parse(JSON.stringify(storedWorkspace(layout))), [], active);
      expect(tabs(back)).toEqual([
        ['note:a', 'note:b'],
        ['note:c', '*'],
      ]);
      expect(back.current).toBe(1);
      expect(isPlaceholder(activeTab(back))).toBe(true);
      expect(activeTab(back)).not.toBe(activeTab(layout));
      expect(back.panes[0]!.active).toBe('note:b');
    });

    it.each([
      ['nothing stored', undefined, [['*']], 0],
      ['not an object', 'note:a', [['*']], 0],
      ['panes not a list', { panes: 'note:a', current: 0 }, [['*']], 0],
      [
        'removed, repeated and foreign ids dropped, emptied panes with them',
        stored(
          [
            { tabs: ['note:gone', 7, 'folder:x'] },
            { tabs: ['note:a', 'note:a', null], active: 'note:x' },
            { tabs: ['note:a', 'note:b'], active: 'note:a' },
          ],
          2,
        ),
        [['note:a'], ['note:b']],
        1,
      ],
      [
        'a fourth pane left out',
        stored([{ tabs: ['note:a'] }, { tabs: ['note:b'] }, { tabs: ['note:c'] }, { tabs: ['note:d'] }], 3),
        [['note:a'], ['note:b'], ['note:c']],
        0,
      ],
      [
        'a current pane out of range',
        stored([{ tabs: ['note:a'] }, { tabs: ['note:b'] }], 5),
        [['note:a'], ['note:b']],
        0,
      ],
      [
        'a current pane not a whole number',
        stored([{ tabs: ['note:a'] }, { tabs: ['note:b'] }], 0.5),
        [['note:a'], ['note:b']],
        0,
      ],
    ])('%s', (_name, value, expected, current) => {
      const back = restoreLayout(value, [], active);
      expect(tabs(back)).toEqual(expected);
      expect(back.current).toBe(current);
      for (const pane of back.panes) expect(pane.tabs).toContain(pane.active);
    });

    it('keeps at most 200 tabs in all', () => {
      const many = Array.from({ length: 150 }, (_, i) => `note:${i}a`);
      const more = Array.from({ length: 150 }, (_, i) => `note:${i}b`);
      const back = restoreLayout(stored([{ tabs: many }, { tabs: more }]), [], active);
      expect(back.panes.map((pane) => pane.tabs.length)).toEqual([150, 50]);
    });

    it('opens pins it lacks first in the first pane, and keeps pinned tabs first', () => {
      const back = restoreLayout(
        stored([{ tabs: ['note:read-library-x'] }, { tabs: ['note:c', 'note:b'], active: 'note:c' }], 1),
        ['note:a', 'note:b'],
        active,
      );
      expect(tabs(back)).toEqual([
        ['note:a', '*'],
        ['note:b', 'note:c'],
      ]);
      expect(back.pinned).toEqual(['note:a', 'note:b']);
      expect(back.panes[0]!.active).toBe('note:a');
      expect(activeTab(back)).toBe('note:c');
      expect(tabs(restoreLayout(undefined, ['note:a'], active))).toEqual([['note:a']]);
    });
  });
});
