// A long list shows only the rows near its scroll position: creating and
// laying out a thousand rows at every keystroke in the search field made
// typing lag. Rows share one height (the first row on screen is measured);
// the list keeps its full height with padding above and below the rows shown.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { RefObject } from 'preact';

/** Height of a book row before one has been measured, in CSS pixels. */
export const ROW_ESTIMATE = 57;
/** Rows kept beyond each edge of the view, so keyboard focus and quick scrolls find rows ready. */
export const OVERSCAN = 8;
/** Rows shown before the list knows where it sits: enough for a tall window. */
const INITIAL_ROWS = 48;
/** Window updates allowed between two frames. */
const MAX_UPDATES_PER_FRAME = 8;

/**
 * Rows of another height than a book row's: tall rows (a line of covers) want
 * fewer rows beyond the view, as each one costs as much as a screen of rows.
 */
export interface RowShape {
  /** Height of a row before one has been measured, in CSS pixels. */
  estimate?: number;
  /** Rows kept beyond each edge of the view. */
  overscan?: number;
}

export interface RowWindow {
  start: number;
  end: number;
  rowHeight: number;
}

/**
 * The rows to show for a list of `count` rows of `rowHeight` pixels whose top
 * lies `listTop` pixels below the top of a view `viewHeight` pixels tall
 * (negative once the list has scrolled past the view's top), given the rows
 * shown `now`. The rows shown stay as they are while they still cover the
 * view: replacing them at every pixel could make a list whose scroll bars
 * come and go with its rows swap between two windows for ever.
 */
export function nextWindow(
  now: RowWindow,
  count: number,
  rowHeight: number,
  listTop: number,
  viewHeight: number,
  overscan = OVERSCAN,
): RowWindow {
  const height = rowHeight > 0 ? rowHeight : ROW_ESTIMATE;
  if (count <= 0) return { start: 0, end: 0, rowHeight: height };
  const first = Math.min(count - 1, Math.max(0, Math.floor(-listTop / height)));
  const last = Math.min(count, Math.max(first + 1, Math.ceil((viewHeight - listTop) / height)));
  const covered = now.rowHeight === height && now.start <= first && last <= Math.min(now.end, count);
  if (covered && now.end <= count) return now;
  if (covered) return { ...now, end: count };
  return {
    start: Math.max(0, first - overscan),
    end: Math.min(count, last + overscan),
    rowHeight: height,
  };
}

/** The list's padding that stands in for the rows before and after the ones shown. */
export function windowPadding(rows: RowWindow, count: number): { paddingTop: string; paddingBottom: string } {
  return {
    paddingTop: `${rows.start * rows.rowHeight}px`,
    paddingBottom: `${(count - rows.end) * rows.rowHeight}px`,
  };
}

/** The list itself and its ancestors that clip what they hold (scroll boxes among them). */
function clippers(element: HTMLElement): HTMLElement[] {
  const view = element.ownerDocument.defaultView;
  const out: HTMLElement[] = [];
  for (let node: HTMLElement | null = element; node; node = node.parentElement) {
    if (node === element.ownerDocument.documentElement || node === element.ownerDocument.body) break;
    const overflow = view?.getComputedStyle(node).overflowY ?? 'visible';
    if (overflow !== 'visible') out.push(node);
  }
  return out;
}

/**
 * Where the list's rows start and the part of the window through which they
 * can be seen: the window cut down by every box that clips the list. Which
 * box scrolls depends on the layout around the list (a list that fills its
 * pane scrolls itself; a list in a page scrolls with the page), so all count.
 */
function measureView(element: HTMLElement): { listTop: number; viewHeight: number } {
  const rect = element.getBoundingClientRect();
  let top = 0;
  let bottom = element.ownerDocument.defaultView?.innerHeight ?? 0;
  for (const box of clippers(element)) {
    const r = box.getBoundingClientRect();
    top = Math.max(top, r.top + box.clientTop);
    bottom = Math.min(bottom, r.top + box.clientTop + box.clientHeight);
  }
  // Rows start inside the list's border; a list that scrolls itself has moved them up.
  const rowsTop = rect.top + element.clientTop - element.scrollTop;
  return { listTop: rowsTop - top, viewHeight: Math.max(0, bottom - top) };
}

/**
 * Follows the scroll position of the boxes around the list and gives the
 * window of rows to render for a list of `count` rows.
 */
export function useWindowedRows(
  count: number,
  list: RefObject<HTMLElement | null>,
  shape: RowShape = {},
): RowWindow {
  const estimate = shape.estimate ?? ROW_ESTIMATE;
  const overscan = shape.overscan ?? OVERSCAN;
  const [range, setRange] = useState<RowWindow>(() => ({
    start: 0,
    end: Math.min(count, Math.ceil((INITIAL_ROWS * ROW_ESTIMATE) / estimate)),
    rowHeight: estimate,
  }));
  const update = useRef<() => void>(() => undefined);
  // Updates since the last frame: a layout that never settles must not hold the thread.
  const burst = useRef(0);

  update.current = () => {
    const element = list.current;
    if (!element) return;
    if (burst.current === 0)
      requestAnimationFrame(() => {
        // Updates held back in a burst are caught up once, with the layout of this frame.
        const held = burst.current > MAX_UPDATES_PER_FRAME;
        burst.current = 0;
        if (held) update.current();
      });
    if (++burst.current > MAX_UPDATES_PER_FRAME) return;
    const row = element.firstElementChild;
    const height = row ? row.getBoundingClientRect().height : 0;
    const { listTop, viewHeight } = measureView(element);
    setRange((now) => {
      // Sub-pixel differences between rows must not count as a new height.
      const measured = height > 0 && Math.abs(height - now.rowHeight) > 0.5 ? height : now.rowHeight;
      const next = nextWindow(now, count, measured, listTop, viewHeight, overscan);
      return now.start === next.start && now.end === next.end && now.rowHeight === next.rowHeight
        ? now
        : next;
    });
  };

  // The list element comes and goes with the empty state: follow the one on screen.
  const followed = useRef<{ element: HTMLElement; stop: () => void } | null>(null);
  useLayoutEffect(() => {
    const element = list.current;
    if (followed.current?.element !== element) {
      followed.current?.stop();
      followed.current = element ? { element, stop: follow(element, () => update.current()) } : null;
    }
    // After every render: the count or the row height may have changed.
    update.current();
  });
  useLayoutEffect(
    () => () => {
      followed.current?.stop();
      followed.current = null;
    },
    [],
  );

  const start = Math.min(range.start, count);
  const end = Math.min(Math.max(range.end, start), count);
  return { start, end, rowHeight: range.rowHeight };
}

/** Calls `changed` at most once a frame while the list's view scrolls or resizes; gives the way to stop. */
function follow(element: HTMLElement, changed: () => void): () => void {
  const doc = element.ownerDocument;
  const view = doc.defaultView;
  let frame = 0;
  const schedule = () => {
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      changed();
    });
  };
  // Scroll events do not bubble: listen in the capture phase for any box around the list.
  const scrolled = (event: Event) => {
    const target = event.target;
    if (target === doc || (target instanceof Node && target.contains(element))) schedule();
  };
  doc.addEventListener('scroll', scrolled, { capture: true, passive: true });
  view?.addEventListener('resize', schedule);
  const resize = typeof ResizeObserver === 'function' ? new ResizeObserver(schedule) : null;
  for (const box of clippers(element)) resize?.observe(box);
  return () => {
    doc.removeEventListener('scroll', scrolled, { capture: true });
    view?.removeEventListener('resize', schedule);
    resize?.disconnect();
    if (frame) cancelAnimationFrame(frame);
  };
}
