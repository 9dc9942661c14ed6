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

/**
 * Index of the first run that may be visible: runs before the box come first
 * in document order, so a binary search on each run's last printed character
 * skips them without measuring every paragraph of a long chapter.
 */
function firstCandidate(range: Range, runs: Text[], frame: AnchorFrame): number {
  let lo = 0;
  let hi = runs.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    // Runs without a printed character that has a box say nothing about the
    // place: probe the next run that does.
    let probe = mid;
    let rect: DOMRect | null = null;
    for (; probe < hi; probe++) {
      const node = runs[probe]!;
      const last = node.data.trimEnd().length - 1;
      if (last < 0) continue;
      const r = charRect(range, node, last);
      if (r.width > 0 || r.height > 0) {
        rect = r;
        break;
      }
    }
    if (rect && before(rect, frame)) lo = probe + 1;
    else hi = mid;
  }
  // Step back one run in case the run before the one found shows its tail.
  return Math.max(0, lo - 1);
}

/** The first visible character, or undefined when no text is visible. */
export function computeAnchor(frame: AnchorFrame): number | undefined {
  const range = frame.content.ownerDocument.createRange();
  const runs = textRuns(frame.content);
  const from = firstCandidate(range, runs, frame);
  let counted = 0;
  for (let i = 0; i < from; i++) counted += runs[i]!.length;
  for (let i = from; i < runs.length; i++) {
    const node = runs[i]!;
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

export interface AnchorPlace {
  node: Text;
  index: number;
  rect: DOMRect;
}

/** The character at `anchor` (or the next one with a box), or the last character past the end of the text. */
export function anchorPlace(content: Element, anchor: number): AnchorPlace | null {
  const range = content.ownerDocument.createRange();
  let counted = 0;
  let last: Text | null = null;
  for (const node of textRuns(content)) {
    if (anchor < counted + node.length) {
      // White space between blocks has no box of its own; step to the next visible character.
      let index = anchor - counted;
      for (; index < node.length; index++) {
        const rect = charRect(range, node, index);
        if (rect.width > 0 || rect.height > 0) return { node, index, rect };
      }
      anchor = counted + node.length;
    }
    counted += node.length;
    last = node;
  }
  if (!last || last.length === 0) return null;
  return { node: last, index: last.length - 1, rect: charRect(range, last, last.length - 1) };
}

/** The rectangle of the character at `anchor`, or null past the end of the text. */
export function anchorRect(content: Element, anchor: number): DOMRect | null {
  return anchorPlace(content, anchor)?.rect ?? null;
}

const PICTURE = /^(img|svg|video|canvas)$/i;

/**
 * The top of the pictures that stand between the text before a character and
 * the character itself (a chapter that opens with an illustration, a figure
 * above its caption), or null when printed text comes right before it. The
 * anchor counts characters only, so without this a place whose first visible
 * words follow a picture would come back with the picture scrolled away.
 */
export function picturesAbove(content: Element, place: Pick<AnchorPlace, 'node' | 'index'>): number | null {
  if (!BLANK.test(place.node.data.slice(0, place.index))) return null;
  const walker = content.ownerDocument.createTreeWalker(
    content,
    NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT,
  );
  walker.currentNode = place.node;
  let top: number | null = null;
  for (let node = walker.previousNode(); node && node !== content; node = walker.previousNode()) {
    if (node.nodeType === Node.TEXT_NODE) {
      if (!BLANK.test((node as Text).data)) break;
      continue;
    }
    const el = node as Element;
    if (!PICTURE.test(el.localName) || el.contains(place.node)) continue;
    const rect = el.getBoundingClientRect();
    if (rect.width > 0 && rect.height > 0) top = Math.min(top ?? rect.top, rect.top);
  }
  return top;
}

/** The element carrying a converted id (`data-book-anchor`). */
export function elementById(content: Element, id: string): Element | null {
  for (const el of content.querySelectorAll('[data-book-anchor]'))
    if (el.getAttribute('data-book-anchor') === id) return el;
  return null;
}
