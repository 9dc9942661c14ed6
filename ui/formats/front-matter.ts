// The YAML block some Markdown files open with: between a first line `---`
// and a closing `---` (or `...`). Only the book's title and author are read
// from it, top-level keys with a plain or quoted value or a list of values;
// the block itself is never shown as text.

export interface FrontMatter {
  title?: string;
  author?: string;
  /** The text after the block (all of it when there is none). */
  body: string;
}

const OPENING = /^\uFEFF?---[ \t]*\r?\n/;
const CLOSING = /^(?:---|\.\.\.)[ \t]*(?:\r?\n|$)/m;
/** A block longer than this is not front matter but a document that happens to start with a rule. */
const MAX_BLOCK = 65_536;
const KEY = /^([A-Za-z_][\w-]*)[ \t]*:(?:[ \t]+(.*))?$/;
const ITEM = /^[ \t]+-[ \t]+(.*)$/;

/** A scalar as YAML writes it: "double" (with escapes), 'single' ('' for '), or plain up to a comment. */
function scalar(raw: string): string {
  const text = raw.trim();
  if (text.startsWith('"')) {
    const end = text.lastIndexOf('"');
    const inner = end > 0 ? text.slice(1, end) : text.slice(1);
    return inner.replace(/\\(["\\/nt])/g, (_, c: string) => ({ n: '\n', t: '\t' })[c] ?? c);
  }
  if (text.startsWith("'")) {
    const end = text.lastIndexOf("'");
    return (end > 0 ? text.slice(1, end) : text.slice(1)).replace(/''/g, "'");
  }
  return text.replace(/[ \t]+#.*$/, '');
}

/** `[a, "b, c"]` into its values. */
function flowList(raw: string): string[] {
  const inner = raw.trim().slice(1, -1);
  const out: string[] = [];
  for (const m of inner.matchAll(/\s*("(?:[^"\\]|\\.)*"|'(?:[^']|'')*'|[^,]+)/g)) {
    const value = scalar(m[1] ?? '');
    if (value) out.push(value);
  }
  return out;
}

function readKeys(block: string): Map<string, string[]> {
  const keys = new Map<string, string[]>();
  let current: string[] | null = null;
  for (const line of block.split(/\r?\n/)) {
    const item = ITEM.exec(line);
    if (item && current) {
      const value = scalar(item[1] ?? '');
      if (value) current.push(value);
      continue;
    }
    const key = KEY.exec(line);
    current = null;
    if (!key) continue;
    const name = (key[1] ?? '').toLowerCase();
    const raw = (key[2] ?? '').trim();
    const values = raw.startsWith('[') && raw.endsWith(']') ? flowList(raw) : raw ? [scalar(raw)] : [];
    if (!keys.has(name)) keys.set(name, values);
    if (!raw) current = keys.get(name) ?? null;
  }
  return keys;
}

/**
 * Whether the lines between two rules read as YAML keys at all: a text that
 * merely opens with a horizontal rule keeps its first paragraphs.
 */
function looksLikeYaml(block: string): boolean {
  const lines = block.split(/\r?\n/).filter((line) => line.trim() !== '');
  return (
    lines.some((line) => KEY.test(line)) &&
    lines.every((line) => KEY.test(line) || /^[ \t]/.test(line) || line.startsWith('#'))
  );
}

/** The block's lines and where the text after it starts, when the text opens with one. */
function findBlock(text: string): { block: string; end: number } | undefined {
  const opening = OPENING.exec(text);
  if (!opening) return undefined;
  // Only the first stretch of the text is looked at, however long the book.
  const head = text.slice(opening[0].length, opening[0].length + MAX_BLOCK);
  const closing = CLOSING.exec(head);
  if (!closing) return undefined;
  const block = head.slice(0, closing.index).replace(/\r?\n$/, '');
  return { block, end: opening[0].length + closing.index + closing[0].length };
}

export function readFrontMatter(text: string): FrontMatter {
  const found = findBlock(text);
  if (!found || !looksLikeYaml(found.block)) return { body: text };
  const keys = readKeys(found.block);
  const title = keys.get('title')?.join(' ').trim();
  const author = (keys.get('author') ?? keys.get('authors'))?.join(', ').trim();
  return {
    body: text.slice(found.end),
    ...(title ? { title } : {}),
    ...(author ? { author } : {}),
  };
}
