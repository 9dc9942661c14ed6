import { describe, expect, it } from 'vitest';
import { endedOutside } from './drop-files';

const win = { innerWidth: 1000, innerHeight: 700 };
const drag = (clientX: number, clientY: number, dropEffect: string = 'none') =>
  ({ clientX, clientY, dataTransfer: { dropEffect } }) as unknown as DragEvent;

describe('a tab dragged out of the window', () => {
  it.each([
    [drag(-5, 100), true],
    [drag(500, 701), true],
    [drag(1001, 10), true],
    [drag(500, 300), false],
    [drag(-5, 100, 'move'), false],
  ])('%o ends outside: %s', (event, outside) => {
    expect(endedOutside(event, win)).toBe(outside);
  });
});
