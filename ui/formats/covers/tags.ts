// A start-tag scanner for the few facts a cover needs from a book's markup
// (the package's manifest, an FB2 coverpage, a chapter's first picture). It
// runs in the cover worker, which has no DOM parser; it reads names and
// attributes only, never builds a tree, and expands no entity beyond the five
// predefined ones and character references, so a hostile file can make it
// neither slow nor large.

export interface StartTag {
  /** Local name (the part after a prefix), lower-cased. */
  name: string;
  /** Attributes by lower-cased local name; the first of a repeated name wins. */
  attrs: ReadonlyMap<string, string>;
  /** Index just past the tag's `>`. */
  end: number;
}

// No `<` inside a tag (XML allows none, even in values): a tag left open ends
// the attempt at the next `<`, so a file of unclosed tags is scanned in one pass.
const TAG = /<([A-Za-z_][\w:.-]*)((?:\s+[^\s=<>/"']+(?:\s*=\s*(?:"[^"<]*"|'[^'<]*'|[^\s<>"']+))?)*)\s*\/?>/g;
const ATTR = /([^\s=<>/"']+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s<>"']+)))?/g;
const REFERENCE = /&(?:#x([0-9a-f]{1,6})|#([0-9]{1,7})|(amp|lt|gt|quot|apos));/gi;
const NAMED: Readonly<Record<string, string>> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

function localName(name: string): string {
  return name.slice(name.lastIndexOf(':') + 1).toLowerCase();
}

/** Resolves the predefined entities and character references of an attribute value. */
export function decodeReferences(value: string): string {
  if (!value.includes('&')) return value;
  return value.replace(REFERENCE, (whole, hex?: string, dec?: string, named?: string) => {
    if (named) return NAMED[named.toLowerCase()] ?? whole;
    const code = hex ? parseInt(hex, 16) : Number(dec);
    return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
  });
}

function attributes(text: string): Map<string, string> {
  const out = new Map<string, string>();
  ATTR.lastIndex = 0;
  for (let m = ATTR.exec(text); m; m = ATTR.exec(text)) {
    const name = localName(m[1] ?? '');
    if (!out.has(name)) out.set(name, decodeReferences(m[2] ?? m[3] ?? m[4] ?? ''));
  }
  return out;
}

/** Every start tag (and empty-element tag) of `text` from `from` on, in order. */
export function* startTags(text: string, from = 0): Generator<StartTag> {
  const pattern = new RegExp(TAG.source, 'g');
  pattern.lastIndex = from;
  for (let m = pattern.exec(text); m; m = pattern.exec(text)) {
    yield { name: localName(m[1] ?? ''), attrs: attributes(m[2] ?? ''), end: pattern.lastIndex };
  }
}

/** The first start tag named `name` (local name, any prefix), if any. */
export function firstTag(text: string, name: string, from = 0): StartTag | undefined {
  for (const tag of startTags(text, from)) if (tag.name === name) return tag;
  return undefined;
}

/**
 * The text between the start tag that ends at `start` and the next closing tag
 * of the same local name (any prefix). Nested elements of that name are not
 * expected where it is used (`binary`, `coverpage`).
 */
export function contentUntilClose(text: string, start: number, name: string): string {
  const close = new RegExp(`</(?:[\\w.-]+:)?${name}\\s*>`, 'gi');
  close.lastIndex = start;
  const m = close.exec(text);
  return text.slice(start, m ? m.index : text.length);
}
