import { describe, expect, it } from 'vitest';
import { nextWindow, OVERSCAN } from './windowed-rows';

const none = { start: 0, end: 0, rowHeight: 50 };

describe('nextWindow', () => {
  it.each([
    ['an empty list', none, 0, 0, 500, { start: 0, end: 0 }],
    ['the top of a long list', none, 1000, 0, 500, { start: 0, end: 10 + OVERSCAN }],
    ['a list below the fold', none, 1000, 800, 500, { start: 0, end: 1 + OVERSCAN }],
    ['a list scrolled to row 100', none, 1000, -5000, 500, { start: 100 - OVERSCAN, end: 110 + OVERSCAN }],
    ['a list scrolled past its end', none, 1000, -60000, 500, { start: 999 - OVERSCAN, end: 1000 }],
    ['a short list', none, 3, 0, 500, { start: 0, end: 3 }],
  ])('shows the rows around the view for %s', (_, now, count, listTop, viewHeight, expected) => {
    expect(nextWindow(now, count, 50, listTop, viewHeight)).toEqual({ ...expected, rowHeight: 50 });
  });

  it('keeps the rows shown while they cover the view, so a view that changes by a scroll bar settles', () => {
    const shown = nextWindow(none, 1000, 50, -5000, 500);
    expect(nextWindow(shown, 1000, 50, -5010, 490)).toBe(shown);
    expect(nextWindow(shown, 1000, 50, -5000 + 50 * OVERSCAN + 1, 500)).not.toBe(shown);
    // A narrower list trims the rows shown to what exists; a new row height replaces them.
    expect(nextWindow(shown, 105, 50, -5000, 300)).toEqual({ ...shown, end: 105 });
    expect(nextWindow(shown, 1000, 60, -5000, 500).rowHeight).toBe(60);
  });

  it('keeps as many tall rows beyond the view as it is asked to', () => {
    // Lines of covers 320 pixels tall, the view 700 pixels tall over lines 10 to 12.
    expect(nextWindow(none, 100, 320, -3200, 700, 1)).toEqual({ start: 9, end: 14, rowHeight: 320 });
    expect(nextWindow(none, 100, 320, 0, 700, 1)).toEqual({ start: 0, end: 4, rowHeight: 320 });
  });
});
