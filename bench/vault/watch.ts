// The longest main-thread task (where the engine reports long tasks; WebKit
// does not, and NaN says so) and the longest stall of a 4 ms timer while some
// work runs: what the vault benchmarks print beside their timings.

/**
 * Runs `work` and reports the longest main-thread task (Long Tasks API, 50 ms
 * and up) and the longest stall of a 4 ms timer, which also sees shorter
 * blocks. The timer is light on purpose: a busy probe would steal the CPU the
 * worker needs on a two-core machine.
 */
export async function watchMainThread<T>(
  work: () => Promise<T>,
): Promise<{ value: T; longestTask: number; longestStall: number }> {
  // Not every engine reports long tasks (WebKit does not): NaN says so.
  const reported = PerformanceObserver.supportedEntryTypes.includes('longtask');
  let longestTask = reported ? 0 : NaN;
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) longestTask = Math.max(longestTask, entry.duration);
  });
  if (reported) observer.observe({ type: 'longtask' });
  let longestStall = 0;
  let running = true;
  let last = performance.now();
  const tick = () => {
    const now = performance.now();
    longestStall = Math.max(longestStall, now - last - 4);
    last = now;
    if (running) setTimeout(tick, 4);
  };
  setTimeout(tick, 4);
  const value = await work();
  running = false;
  await new Promise((resolve) => setTimeout(resolve, 60));
  observer.disconnect();
  return { value, longestTask, longestStall };
}
