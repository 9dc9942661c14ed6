// The longest main-thread task of a benchmark run, page side. Chromium
// reports tasks through the Long Tasks API (entries of 50 ms and more);
// WebKit has none, so there the longest time a 4 ms timer fired late stands
// in for it (the reading and covers figures do the same).
import { watchStalls } from './reading/frames';

const longTasks = (globalThis.PerformanceObserver?.supportedEntryTypes ?? []).includes('longtask');

/** What the figure is, for the runner's column heading. */
export const LONGEST_KIND: 'task' | 'stall' = longTasks ? 'task' : 'stall';

let longest = 0;
if (longTasks) {
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
  }).observe({ type: 'longtask' });
}

/**
 * Starts watching; the returned function stops and gives the longest task (or
 * stall) in milliseconds since the start.
 */
export function watchLongest(): () => Promise<number> {
  longest = 0;
  const stalls = longTasks ? null : watchStalls();
  return async () => {
    // Long-task entries arrive in a later task; give the last one a moment to land.
    await new Promise((resolve) => setTimeout(resolve, 50));
    return stalls ? stalls() : longest;
  };
}
