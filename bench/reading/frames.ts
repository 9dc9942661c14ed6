// Timing helpers of the reading benchmark pages.

/** Resolves after the next frame has been painted. */
export function painted(): Promise<void> {
  return new Promise((resolve) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(null);
    }),
  );
}

/**
 * Watches a 4 ms timer until stopped and gives the longest time it fired late:
 * the longest main-thread stall, seen in engines without the Long Tasks API.
 */
export function watchStalls(): () => number {
  let longest = 0;
  let last = performance.now();
  let running = true;
  const tick = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last - 4);
    last = now;
    if (running) setTimeout(tick, 4);
  };
  setTimeout(tick, 4);
  return () => {
    running = false;
    return longest;
  };
}
