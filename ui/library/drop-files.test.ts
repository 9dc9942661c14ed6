import { describe, expect, it } from 'vitest';
import { endedOutside } from './drop-files';

// The window's page sits at (150, 70) on the screen.
const win = { innerWidth: 1000, innerHeight: 700, screenX: 150, screenY: 70 };
const drag = (
  clientX: number,
  clientY: number,
  dropEffect = 'none',
  screen = [clientX + 150, clientY + 70],
) =>
  ({
    clientX,
    clientY,
    screenX: screen[0],
    screenY: screen[1],
    dataTransfer: { dropEffect },
  }) as unknown as DragEvent;

describe('a tab dragged out of the window', () => {
  it.each([
    ['past the left edge', true, drag(-5, 100)],
    ['past the bottom edge', true, drag(500, 701)],
    ['past the right edge', true, drag(1001, 10)],
    ['inside', false, drag(500, 300)],
    ['taken by a drop target', false, drag(-5, 100, 'move')],
    // WebKitGTK: a stale point in the page, the true one on the screen below the window.
    ['stale page point, screen point below', true, drag(48, 32, 'none', [604, 915])],
    ['stale page point, screen point inside', false, drag(48, 32, 'none', [604, 500])],
  ])('%s: outside %s', (_, outside, event) => {
    expect(endedOutside(event, win)).toBe(outside);
  });
});
