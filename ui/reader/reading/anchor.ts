// The text anchor: the index, in characters of the section's text, of the
// first visible character. It is what brings a reader back to the same
// sentence when font, width or layout change the position of every line.

export interface Box {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

export interface AnchorFrame {
  /** The element holding the section's text. */
  content: Element;
  box: Box;
  paged: boolean;
  rtl: boolean;
}

/** Text nodes of the section in document order. */
export function textRuns(content: Element): Text[] {
  const walker = content.ownerDocument.createTreeWalker(content, NodeFilter.SHOW_TEXT);
  const out: Text[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) out.push(node as Text);
  return out;
}

const BLANK = /^\s*$/;

function charRect(range: Range, node: Text, index: number): DOMRect {
  range.setStart(node, index);
  range.setEnd(node, Math.min(node.length, index + 1));
  return range.getBoundingClientRect();
}

function visibleIn(range: Range, node: Text, box: Box): boolean {
  range.selectNodeContents(node);
  for (const r of range.getClientRects()) {
    if (r.width <= 0 || r.height <= 0) continue;
    if (r.bottom > box.top && r.top < box.bottom && r.right > box.left && r.left < box.right) return true;
  }
  return false;
}

function before(rect: DOMRect, frame: AnchorFrame): boolean {
  const { box } = frame;
  if (rect.bottom <= box.top) return true;
  if (!frame.paged) return false;
  return frame.rtl ? rect.left >= box.right - 0.5 : rect.right <= box.left + 0.5;
}

/** The first visible character, or undefined when no text is visible. */
export function computeAnchor(frame: AnchorFrame): number | undefined {
  const range = frame.content.ownerDocument.createRange();
  let counted = 0;
  for (const node of textRuns(frame.content)) {
    const text = node.data;
    if (BLANK.test(text) || !visibleIn(range, node, frame.box)) {
      counted += text.length;
      continue;
    }
    // A run is wrapped into lines (and columns) in order, so "before the box"
    // holds for a prefix of its characters: binary-search its end.
    let lo = 0;
    let hi = text.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (before(charRect(range, node, mid), frame)) lo = mid + 1;
      else hi = mid;
    }
    return counted + Math.min(lo, text.length - 1);
  }
  return undefined;
}

/** The rectangle of the character at `anchor`, or null past the end of the text. */
export function anchorRect(content: Element, anchor: number): DOMRect | null {
  const range = content.ownerDocument.createRange();
  let counted = 0;
  let last: Text | null = null;
  for (const node of textRuns(content)) {
    if (anchor < counted + node.length) {
      // White space between blocks has no box of its own; step to the next visible character.
      let index = anchor - counted;
      for (; index < node.length; index++) {
        const rect = charRect(range, node, index);
        if (rect.width > 0 || rect.height > 0) return rect;
      }
      anchor = counted + node.length;
    }
    counted += node.length;
    last = node;
  }
  if (!last || last.length === 0) return null;
  return charRect(range, last, last.length - 1);
}

/** The element carrying a converted id (`data-book-anchor`). */
export function elementById(content: Element, id: string): Element | null {
  for (const el of content.querySelectorAll('[data-book-anchor]'))
    if (el.getAttribute('data-book-anchor') === id) return el;
  return null;
}
