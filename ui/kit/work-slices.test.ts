import { describe, expect, it } from 'vitest';
import { workSlices } from './work-slices';

/** A slicer on a hand-driven clock that records its yields and lets the test free the thread. */
function harness(budget: number) {
  let now = 0;
  const yields: number[] = [];
  const pendingFree: Array<() => void> = [];
  const pause = workSlices(budget, {
    clock: () => now,
    yieldTurn: async () => {
      yields.push(now);
    },
    whenFree: (callback) => pendingFree.push(callback),
  });
  return {
    pause,
    yields,
    advance: (ms: number) => (now += ms),
    threadFree: () => pendingFree.splice(0).forEach((callback) => callback()),
  };
}

describe('work slices', () => {
  it.each([
    // [steps of work in ms, budget, times at which a turn is given]
    [[1, 1, 1, 1, 1, 1, 1, 1, 1, 1], 8, [8]],
    [[3, 3, 3, 3, 3, 3], 8, [9, 18]],
    [[30, 30], 24, [30, 60]],
    [[2, 2, 2], 24, []],
  ])('steps %j with a %i ms budget yield at %j', async (steps, budget, expected) => {
    const { pause, yields, advance } = harness(budget);
    await pause(); // the work starts
    for (const step of steps) {
      advance(step);
      await pause();
    }
    expect(yields).toEqual(expected);
  });

  it('a first pause after the thread was free starts a slice instead of yielding', async () => {
    const { pause, yields, advance, threadFree } = harness(8);
    await pause();
    advance(5);
    await pause();
    // The step awaited a file read: other tasks ran, the slice is over.
    threadFree();
    advance(100);
    await pause();
    advance(5);
    await pause();
    expect(yields).toEqual([]);
    advance(5);
    await pause();
    expect(yields).toEqual([115]);
  });

  it('gives a real turn to the event loop by default, not a microtask', async () => {
    const pause = workSlices(0);
    await pause();
    const started = performance.now();
    while (performance.now() - started < 2);
    let resumed = false;
    const turn = pause().then(() => (resumed = true));
    for (let i = 0; i < 10; i++) await Promise.resolve();
    expect(resumed).toBe(false);
    await turn;
    expect(resumed).toBe(true);
  });
});
