// Painting marks into rendered text: highlights and the current search hit
// become `mark` elements around the characters they cover, counted over the
// text runs of a container (a section's text, or a PDF page's text layer).
// A paint joins again the text of the marks it takes away, so repeated
// paints never nest marks nor leave words cut into pieces.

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

/**
 * One run of the section's text as it was rendered: a text node, or the text
 * nodes and marks an earlier paint cut it into (siblings under one parent).
 */
interface Run {
  nodes: Node[];
  parent: Node;
  start: number;
  text: string;
  /** The marks in it now, as "start:end:kind:id". */
  painted: string[];
}

const isMark = (node: Node | null): node is Element => node instanceof Element && node.matches(MARK_SELECTOR);

/** The runs of the container's text, earlier marks and all, in document order. */
function runsOf(root: Element): Run[] {
  const runs: Run[] = [];
  let counted = 0;
  let last: Run | null = null;
  let lastNode: Node | null = null;
  for (const text of textRuns(root)) {
    const mark = isMark(text.parentNode) ? text.parentNode : null;
    const node: Node = mark ?? text;
    const parent = node.parentNode;
    if (!parent) continue;
    // A node right after the previous one under the same parent continues its
    // run (as does a second text node in one mark).
    const continues =
      last && last.parent === parent && (node === lastNode || node.previousSibling === lastNode);
    if (!last || !continues) {
      last = { nodes: [], parent, start: counted, text: '', painted: [] };
      runs.push(last);
    }
    if (mark) {
      const at = counted;
      last.painted.push(
        `${at}:${at + text.length}:${mark.getAttribute('data-reader-mark')}:${mark.getAttribute('data-mark-id')}`,
      );
    }
    if (last.nodes.at(-1) !== node) last.nodes.push(node);
    last.text += text.data;
    counted += text.length;
    lastNode = node;
  }
  return runs;
}

/**
 * Paints `ranges` (character positions in the container's text). Only runs
 * whose marks change are touched: their text is joined again and cut anew,
 * so the result is the same as painting unmarked text, while the runs left
 * alone keep their nodes and the engine lays out again only what changed.
 */
export function paintMarks(root: Element, ranges: readonly PaintRange[]): void {
  const pieces = flattenRanges(ranges);
  const doc = root.ownerDocument;
  let next = 0;
  for (const run of runsOf(root)) {
    const from = run.start;
    const to = from + run.text.length;
    while (next < pieces.length && pieces[next]!.end <= from) next++;
    const wanted: PaintRange[] = [];
    const structural = run.parent instanceof Element && STRUCTURAL.has(run.parent.tagName.toUpperCase());
    if (!(structural && BLANK.test(run.text))) {
      for (let i = next; i < pieces.length && pieces[i]!.start < to; i++) {
        const piece = pieces[i]!;
        const start = Math.max(piece.start, from);
        const end = Math.min(piece.end, to);
        // An empty run gets no empty mark.
        if (start < end) wanted.push({ ...piece, start, end });
      }
    }
    if (wanted.length === 0 && run.painted.length === 0) continue;
    if (
      wanted.length === run.painted.length &&
      wanted.every((w, i) => run.painted[i] === `${w.start}:${w.end}:${w.kind}:${w.id}`)
    )
      continue;
    const fragment = doc.createDocumentFragment();
    let at = from;
    for (const piece of wanted) {
      if (piece.start > at) fragment.append(run.text.slice(at - from, piece.start - from));
      fragment.append(wrap(doc, run.text.slice(piece.start - from, piece.end - from), piece));
      at = piece.end;
    }
    if (at < to) fragment.append(run.text.slice(at - from));
    run.parent.insertBefore(fragment, run.nodes[0]!);
    for (const node of run.nodes) run.parent.removeChild(node);
  }
}
