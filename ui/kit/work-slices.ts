// Long work on the page's thread gives the interface a turn now and then. A
// turn through a message channel costs about 0.3 ms in Chromium but 2–3 ms in
// WebKitGTK (measured with bench/import), so work yields only once it has run
// for a slice of time, never at every step.

/** Resolves in a later task, so input and rendering can run in between. */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    // A message task runs as soon as the page has painted, without the
    // minimum delay browsers put on nested timers.
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      channel.port2.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

export interface SliceOptions {
  clock?: () => number;
  yieldTurn?: () => Promise<void>;
  /** Calls back once the thread is next free; a zero-delay timer by default. */
  whenFree?: (callback: () => void) => void;
}

/**
 * A pause for long work: resolves at once until `budgetMs` of work has run
 * since the thread was last free, then gives the interface a turn. The first
 * call after the thread was free starts a slice; a step that awaited
 * something else (a file read, the database) has already let the thread go.
 */
export function workSlices(budgetMs: number, options: SliceOptions = {}): () => Promise<void> {
  const clock = options.clock ?? (() => performance.now());
  const yieldTurn = options.yieldTurn ?? nextTask;
  const whenFree = options.whenFree ?? ((callback: () => void) => void setTimeout(callback, 0));
  let sliceStart: number | null = null;
  const free = () => {
    sliceStart = null;
  };
  const startSlice = (at: number) => {
    sliceStart = at;
    whenFree(free);
  };
  return () => {
    const now = clock();
    if (sliceStart === null) {
      startSlice(now);
      return Promise.resolve();
    }
    if (now - sliceStart < budgetMs) return Promise.resolve();
    // The work goes on right after its turn: a new slice starts then.
    return yieldTurn().then(() => startSlice(clock()));
  };
}

/**
 * Resolves once the page has painted its next frame, or after `fallbackMs`
 * when it paints none (a hidden window runs no frames).
 */
export function afterPaint(fallbackMs = 100): Promise<void> {
  return new Promise((resolve) => {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      resolve();
    };
    const timer = setTimeout(finish, fallbackMs);
    // A task queued from the frame's callback runs once that frame is painted.
    if (typeof requestAnimationFrame === 'function')
      requestAnimationFrame(() => void nextTask().then(finish));
  });
}
