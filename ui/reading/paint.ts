// Painting marks into rendered text: highlights and the current search hit
// become `mark` elements around the characters they cover, counted over the
// text runs of a container (a section's text, or a PDF page's text layer).
// Every paint first takes the earlier marks away and joins their text again,
// so repeated paints never nest marks nor leave words cut into pieces.

import { textRuns } from './anchor';

export type PaintKind = 'highlight' | 'search';

export interface PaintRange {
  start: number;
  end: number;
  kind: PaintKind;
  id: string;
}

export const MARK_SELECTOR = 'mark[data-reader-mark]';
export const SEARCH_MARK_ID = 'search-hit';

// Inside these, a run of white space is not laid out; wrapped in an element it would be.
const STRUCTURAL = new Set(['TABLE', 'THEAD', 'TBODY', 'TFOOT', 'TR', 'COLGROUP', 'UL', 'OL', 'DL']);
const BLANK = /^\s*$/;

/** Takes away the marks of an earlier paint, keeping their text, and joins the text again. */
export function clearMarks(root: Element): void {
  const marks = root.querySelectorAll(MARK_SELECTOR);
  if (marks.length === 0) return;
  const parents = new Set<Node>();
  for (const mark of marks) {
    const parent = mark.parentNode;
    if (!parent) continue;
    while (mark.firstChild) parent.insertBefore(mark.firstChild, mark);
    mark.remove();
    parents.add(parent);
  }
  for (const parent of parents) parent.normalize();
}

/**
 * Cuts the ranges into pieces that do not overlap, each with the mark that
 * shows there: a search hit wins over a highlight, a later highlight over an
 * earlier one.
 */
export function flattenRanges(ranges: readonly PaintRange[]): PaintRange[] {
  const usable = ranges.filter((r) => r.end > r.start);
  if (usable.length === 0) return [];
  const points = [...new Set(usable.flatMap((r) => [r.start, r.end]))].sort((a, b) => a - b);
  const out: PaintRange[] = [];
  for (let i = 0; i + 1 < points.length; i++) {
    const from = points[i]!;
    const to = points[i + 1]!;
    let winner: PaintRange | null = null;
    for (const range of usable) {
      if (range.start > from || range.end < to) continue;
      if (!winner || range.kind === 'search' || winner.kind !== 'search') winner = range;
    }
    if (!winner) continue;
    const previous = out[out.length - 1];
    if (previous && previous.end === from && previous.id === winner.id && previous.kind === winner.kind)
      previous.end = to;
    else out.push({ start: from, end: to, kind: winner.kind, id: winner.id });
  }
  return out;
}

function wrap(doc: Document, text: string, range: PaintRange): HTMLElement {
  const mark = doc.createElement('mark');
  mark.setAttribute('data-reader-mark', range.kind);
  mark.setAttribute('data-mark-id', range.id);
  mark.textContent = text;
  return mark;
}

// What each container was last painted with, and its first mark: a paint
// that would change nothing (the view drew again for another reason) is
// skipped, as long as the marks it made are still in place.
const lastPaint = new WeakMap<Element, { signature: string; first: Element | null }>();

/** Paints `ranges` (character positions in the container's text) after clearing earlier marks. */
export function paintMarks(root: Element, ranges: readonly PaintRange[]): void {
  const pieces = flattenRanges(ranges);
  const signature = pieces.map((p) => `${p.start}:${p.end}:${p.kind}:${p.id}`).join(' ');
  const last = lastPaint.get(root);
  const first = root.querySelector(MARK_SELECTOR);
  if (last && last.signature === signature && last.first === first) return;
  clearMarks(root);
  lastPaint.set(root, { signature, first: null });
  if (pieces.length === 0) return;
  const doc = root.ownerDocument;
  let next = 0;
  let counted = 0;
  for (const run of textRuns(root)) {
    const from = counted;
    const to = counted + run.length;
    counted = to;
    while (next < pieces.length && pieces[next]!.end <= from) next++;
    if (next >= pieces.length) break;
    if (pieces[next]!.start >= to) continue;
    const structural = run.parentElement ? STRUCTURAL.has(run.parentElement.tagName.toUpperCase()) : false;
    if (structural && BLANK.test(run.data)) continue;
    const fragment = doc.createDocumentFragment();
    let at = from;
    const text = run.data;
    for (let i = next; i < pieces.length && pieces[i]!.start < to; i++) {
      const piece = pieces[i]!;
      const start = Math.max(piece.start, from);
      const end = Math.min(piece.end, to);
      if (start > at) fragment.append(text.slice(at - from, start - from));
      fragment.append(wrap(doc, text.slice(start - from, end - from), piece));
      at = end;
    }
    if (at < to) fragment.append(text.slice(at - from));
    run.replaceWith(fragment);
  }
  lastPaint.set(root, { signature, first: root.querySelector(MARK_SELECTOR) });
}
