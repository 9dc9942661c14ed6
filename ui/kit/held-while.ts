// A view of changing values that follows them at once, except while a busy
// spell lasts (an import storing one book after another): then it takes the
// latest values at most once per interval, and again the moment the spell
// ends. Rendering a long list and laying it out again for every stored book
// cost WebKitGTK more than the import itself.
import { effect, signal, untracked, type ReadonlySignal } from '@preact/signals';

/** How often a view held during a busy spell catches up. */
export const HELD_INTERVAL_MS = 250;

export interface HeldOptions<T> {
  intervalMs?: number;
  /** Whether two reads hold the same values; nothing is shown again when they do. */
  same?: (a: T, b: T) => boolean;
  clock?: () => number;
  setTimer?: (callback: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

export interface Held<T> {
  /** The values as shown: the latest, or while busy those of the last catch-up. */
  readonly value: ReadonlySignal<T>;
  /** Shows the latest values now. */
  flush(): void;
  /** Stops following the values; a catch-up on its way is dropped. */
  dispose(): void;
}

/**
 * Follows `read` (which reads signals) into `value`: at once while `busy` is
 * false, else at most once per `intervalMs` (the first change after a quiet
 * interval within a turn of the event loop), and at once when `busy` turns
 * false. No timer waits while nothing is busy.
 */
export function heldWhile<T>(
  read: () => T,
  busy: ReadonlySignal<boolean>,
  options: HeldOptions<T> = {},
): Held<T> {
  const interval = options.intervalMs ?? HELD_INTERVAL_MS;
  const same = options.same ?? Object.is;
  const clock = options.clock ?? (() => performance.now());
  const setTimer = options.setTimer ?? ((callback: () => void, ms: number) => setTimeout(callback, ms));
  const clearTimer = options.clearTimer ?? ((timer: unknown) => clearTimeout(timer as number));

  const first = untracked(read);
  const shown = signal<T>(first);
  let latest = first;
  let shownAt = Number.NEGATIVE_INFINITY;
  let timer: unknown = null;

  const cancel = () => {
    if (timer === null) return;
    clearTimer(timer);
    timer = null;
  };
  const show = () => {
    cancel();
    shownAt = clock();
    if (!same(latest, shown.peek())) shown.value = latest;
  };

  const stop = effect(() => {
    latest = read();
    if (!busy.value) {
      show();
      return;
    }
    if (timer !== null || same(latest, shown.peek())) return;
    timer = setTimer(
      () => {
        timer = null;
        show();
      },
      Math.max(0, shownAt + interval - clock()),
    );
  });

  return {
    value: shown,
    flush: show,
    dispose() {
      stop();
      cancel();
    },
  };
}
