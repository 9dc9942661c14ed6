import { describe, expect, it } from 'vitest';
import { filterEntries, firstEnabled, lastEnabled, moveHighlight, type MenuEntry } from './items';
import { normalizeLabel } from './normalize';
import { placeMenu } from './placement';

describe('menu placement', () => {
  const viewport = { width: 1000, height: 800 };
  const menu = { width: 200, height: 300 };
  const at = (left: number, top: number, bottom: number) => ({
    kind: 'element' as const,
    rect: { left, top, bottom },
  });

  it.each([
    ['fits below: 4 px under the element', at(100, 100, 130), { left: 100, top: 134, maxHeight: 658 }],
    ['exactly fits below', at(100, 458, 488), { left: 100, top: 492, maxHeight: 300 }],
    ['no room below, room above', at(100, 600, 630), { left: 100, top: 296, maxHeight: 588 }],
    ['neither: the larger space below', at(100, 270, 520), { left: 100, top: 524, maxHeight: 268 }],
    ['neither: the larger space above', at(100, 290, 530), { left: 100, top: 8, maxHeight: 278 }],
    ['kept 8 px inside the right edge', at(950, 100, 130), { left: 792, top: 134, maxHeight: 658 }],
    ['kept 8 px inside the left edge', at(-20, 100, 130), { left: 8, top: 134, maxHeight: 658 }],
  ])('%s', (_name, anchor, expected) => {
    expect(placeMenu(anchor, menu, viewport)).toEqual(expected);
  });

  it.each([
    [
      { x: 100, y: 100 },
      { left: 100, top: 100, maxHeight: 784 },
    ],
    [
      { x: 990, y: 700 },
      { left: 792, top: 492, maxHeight: 784 },
    ],
    [
      { x: 2, y: 2 },
      { left: 8, top: 8, maxHeight: 784 },
    ],
  ])('at point %o', (point, expected) => {
    expect(placeMenu({ kind: 'point', ...point }, menu, viewport)).toEqual(expected);
  });

  it('a menu taller than the window at a point is limited to the window height minus 16', () => {
    expect(placeMenu({ kind: 'point', x: 10, y: 400 }, { width: 200, height: 2000 }, viewport)).toEqual({
      left: 10,
      top: 8,
      maxHeight: 784,
    });
  });
});

describe('menu filter and highlight', () => {
  const entries: MenuEntry[] = [
    { kind: 'heading', label: 'Panes' },
    { label: 'Move to pane 1' },
    { label: 'Move to new pane' },
    { kind: 'separator' },
    { kind: 'heading', label: 'Book' },
    { label: 'Čaj in the Garden', disabled: 'Already open' },
    { label: 'Close tab' },
  ];

  it('normalises as titles are compared', () => {
    expect(normalizeLabel('  Đurđa   ŁĘCKA  Straße  Ø ')).toBe('durda lecka strasse o');
  });

  it('keeps matching items, each after its group heading', () => {
    expect(filterEntries(entries, 'CAJ')).toEqual([entries[4], entries[5]]);
    expect(filterEntries(entries, 'pane')).toEqual([entries[0], entries[1], entries[2]]);
    expect(filterEntries(entries, 'o')).toEqual([entries[0], entries[1], entries[2], entries[4], entries[6]]);
    expect(filterEntries(entries, 'zzz')).toEqual([]);
    expect(filterEntries(entries, '   ')).toEqual(entries);
  });

  it('moves through enabled items only, wrapping both ways', () => {
    expect(firstEnabled(entries)).toBe(1);
    expect(lastEnabled(entries)).toBe(6);
    expect(moveHighlight(entries, 1, 1)).toBe(2);
    expect(moveHighlight(entries, 2, 1)).toBe(6);
    expect(moveHighlight(entries, 6, 1)).toBe(1);
    expect(moveHighlight(entries, 1, -1)).toBe(6);
    expect(moveHighlight(entries, -1, -1)).toBe(6);
    expect(moveHighlight([{ kind: 'separator' }], -1, 1)).toBe(-1);
  });
});
