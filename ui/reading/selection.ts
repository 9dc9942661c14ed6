// The passage a reader selected, read in the terms marks are stored in: its
// start counted in characters of the container's text (the section's text or
// a PDF page's text layer) and its text. Ranges count the data of text nodes
// only, the same characters painting and the text anchor count, whatever the
// layout shows between blocks.

import { MARK_MESSAGES, type Passage } from './marks';

export type PickedPassage = { ok: true; passage: Passage } | { ok: false; message: string };

const BLANK = /^\s*$/;

/** The text of a stretch of the document, from one boundary point to another. */
function textBetween(doc: Document, from: [Node, number], to: [Node, number]): string {
  const range = doc.createRange();
  range.setStart(from[0], from[1]);
  range.setEnd(to[0], to[1]);
  return range.toString();
}

/**
 * The selection's passage inside `container`. A selection that runs past the
 * container's edges over nothing but white space (dragging past the end of a
 * PDF page's text, say) is taken up to the edge; one that takes in other text
 * is refused.
 */
export function pickPassage(selection: Selection | null, container: Element | null): PickedPassage {
  if (!selection || selection.rangeCount === 0 || selection.isCollapsed)
    return { ok: false, message: MARK_MESSAGES.noSelection };
  const range = selection.getRangeAt(0);
  if (range.collapsed) return { ok: false, message: MARK_MESSAGES.noSelection };
  if (!container || !range.intersectsNode(container)) return { ok: false, message: MARK_MESSAGES.outside };
  const doc = container.ownerDocument;
  let start: [Node, number] = [range.startContainer, range.startOffset];
  let end: [Node, number] = [range.endContainer, range.endOffset];
  const edgeStart: [Node, number] = [container, 0];
  const edgeEnd: [Node, number] = [container, container.childNodes.length];
  if (!container.contains(range.startContainer)) {
    if (!BLANK.test(textBetween(doc, start, edgeStart))) return { ok: false, message: MARK_MESSAGES.outside };
    start = edgeStart;
  }
  if (!container.contains(range.endContainer)) {
    if (!BLANK.test(textBetween(doc, edgeEnd, end))) return { ok: false, message: MARK_MESSAGES.outside };
    end = edgeEnd;
  }
  return {
    ok: true,
    passage: { start: textBetween(doc, edgeStart, start).length, quote: textBetween(doc, start, end) },
  };
}
