import { computed, effect, signal } from '@preact/signals';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { heldWhile } from './held-while';

function setup() {
  const source = signal(0);
  const busy = signal(false);
  const held = heldWhile(() => source.value, busy, { intervalMs: 250, clock: () => Date.now() });
  // Every value a view would have rendered.
  const seen: number[] = [];
  const stop = effect(() => void seen.push(held.value.value));
  seen.length = 0;
  return { source, busy, held, seen, stop };
}

describe('a view held while busy', () => {
  beforeEach(() => vi.useFakeTimers({ now: 10_000 }));
  afterEach(() => vi.useRealTimers());

  it('follows every change at once, with no timer, while nothing is busy', () => {
    const { source, held, seen } = setup();
    source.value = 1;
    source.value = 2;
    expect(held.value.value).toBe(2);
    expect(seen).toEqual([1, 2]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('takes the latest value at most once per interval while busy, and at once when it ends', () => {
    const { source, busy, seen } = setup();
    vi.advanceTimersByTime(1000);
    busy.value = true;
    expect(vi.getTimerCount()).toBe(0);
    // The first change after a quiet spell shows in the next turn.
    source.value = 1;
    expect(seen).toEqual([]);
    vi.advanceTimersByTime(0);
    expect(seen).toEqual([1]);
    // Changes every 10 ms show once per 250 ms, each time as the latest value then.
    for (let value = 2; value <= 40; value++) {
      vi.advanceTimersByTime(10);
      source.value = value;
    }
    expect(seen).toEqual([1, 25]);
    // The last change of a burst is not lost: it shows when its interval is up.
    vi.advanceTimersByTime(110);
    expect(seen).toEqual([1, 25, 40]);
    source.value = 41;
    // The end of the busy spell shows the exact latest value without waiting.
    busy.value = false;
    expect(seen).toEqual([1, 25, 40, 41]);
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(1000);
    expect(seen).toEqual([1, 25, 40, 41]);
  });

  it('waits on no timer while busy with nothing new, and shows nothing twice', () => {
    const source = signal({ a: 1 });
    const busy = signal(true);
    const held = heldWhile(() => ({ ...source.value }), busy, {
      same: (x, y) => x.a === y.a,
      clock: () => Date.now(),
    });
    const first = held.value.value;
    source.value = { a: 1 };
    expect(vi.getTimerCount()).toBe(0);
    busy.value = false;
    expect(held.value.value).toBe(first);
  });

  it('shows the latest value on flush, and lets go of its timer when disposed', () => {
    const { source, busy, held, seen } = setup();
    busy.value = true;
    source.value = 1;
    held.flush();
    expect(seen).toEqual([1]);
    expect(vi.getTimerCount()).toBe(0);
    source.value = 2;
    expect(vi.getTimerCount()).toBe(1);
    held.dispose();
    expect(vi.getTimerCount()).toBe(0);
    source.value = 3;
    busy.value = false;
    expect(held.value.value).toBe(1);
  });

  it('feeds computed views that recompute only when it shows', () => {
    const source = signal(0);
    const busy = signal(true);
    const held = heldWhile(() => source.value, busy, { clock: () => Date.now() });
    let runs = 0;
    const doubled = computed(() => {
      runs += 1;
      return held.value.value * 2;
    });
    const stop = effect(() => void doubled.value);
    for (let value = 1; value <= 100; value++) source.value = value;
    vi.advanceTimersByTime(0);
    expect(doubled.value).toBe(200);
    expect(runs).toBe(2);
    stop();
  });
});
