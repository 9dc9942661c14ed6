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

const BLOCK = /^\uFEFF?---[ \t]*\r?\n([\s\S]*?)(?:\r?\n)?^(?:---|\.\.\.)[ \t]*(?:\r?\n|$)/m;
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

export function readFrontMatter(text: string): FrontMatter {
  const match = BLOCK.exec(text);
  if (!match || match.index !== 0 || match[0].length > MAX_BLOCK) return { body: text };
  if (!looksLikeYaml(match[1] ?? '')) return { body: text };
  const keys = readKeys(match[1] ?? '');
  const title = keys.get('title')?.join(' ').trim();
  const author = (keys.get('author') ?? keys.get('authors'))?.join(', ').trim();
  return {
    body: text.slice(match[0].length),
    ...(title ? { title } : {}),
    ...(author ? { author } : {}),
  };
}
