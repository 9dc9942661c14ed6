// The bookmark tree of the notebook: its rules and the pure changes that keep them.

import { invalid } from './errors';
import { REFERENCE_RE } from './ids';

export type BookmarkKind = 'group' | 'note' | 'folder' | 'heading' | 'search';

export interface Bookmark {
  id: string;
  parent: string | null;
  label: string;
  kind: BookmarkKind;
  target?: string;
  heading?: string;
  query?: string;
  pinned?: boolean;
  bookmarked?: boolean;
}

export const MAX_BOOKMARKS = 500;
const MAX_DEPTH = 12;
const ID_RE = /^[A-Za-z0-9:_-]{1,100}$/;
const CONTROL_RE = /[\u0000-\u001f\u007f-\u009f]/;
const FIELDS: Record<BookmarkKind, readonly string[]> = {
  group: ['id', 'parent', 'label', 'kind'],
  note: ['id', 'parent', 'label', 'kind', 'target'],
  folder: ['id', 'parent', 'label', 'kind', 'target'],
  heading: ['id', 'parent', 'label', 'kind', 'target', 'heading'],
  search: ['id', 'parent', 'label', 'kind', 'query', 'pinned', 'bookmarked'],
};

const isObj = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

/** Whether a search bookmark is kept without a query: `bookmarked`, else `pinned`. */
function keptFlag(b: Bookmark): boolean {
  return b.bookmarked !== undefined ? b.bookmarked === true : b.pinned === true;
}

function checkOne(value: unknown): asserts value is Bookmark {
  if (!isObj(value)) throw invalid('Invalid bookmark', 'bookmarks');
  const kind = value.kind as BookmarkKind;
  const fields = typeof kind === 'string' && Object.hasOwn(FIELDS, kind) ? FIELDS[kind] : undefined;
  if (!fields || typeof value.id !== 'string' || !ID_RE.test(value.id))
    throw invalid('Invalid bookmark', 'bookmarks');
  for (const key of Object.keys(value)) {
    if (!fields.includes(key)) throw invalid('Invalid bookmark field', 'bookmarks');
  }
  if (value.parent !== null && typeof value.parent !== 'string')
    throw invalid('Invalid bookmark', 'bookmarks');
  const label = value.label;
  if (typeof label !== 'string' || label.length > 100 || CONTROL_RE.test(label)) {
    throw invalid('Invalid bookmark', 'bookmarks');
  }
  if (kind === 'group' && label.trim() === '') throw invalid('Name the bookmark group', 'bookmarks');
  if (kind === 'note' || kind === 'folder' || kind === 'heading') {
    if (typeof value.target !== 'string' || !REFERENCE_RE.test(value.target)) {
      throw invalid('Invalid bookmark target', 'bookmarks');
    }
  }
  if (kind === 'heading') {
    const h = value.heading;
    if (typeof h !== 'string' || h.length < 1 || h.length > 500)
      throw invalid('Invalid heading bookmark', 'bookmarks');
  }
  if (kind === 'search') {
    const message = 'Enter a search before bookmarking it';
    const { query, pinned, bookmarked } = value;
    if (typeof query !== 'string' || query.length > 1000) throw invalid(message, 'bookmarks');
    if (typeof pinned !== 'boolean' || (bookmarked !== undefined && typeof bookmarked !== 'boolean')) {
      throw invalid(message, 'bookmarks');
    }
    if (query.trim() === '' && !keptFlag(value as unknown as Bookmark)) throw invalid(message, 'bookmarks');
  }
}

/** The key two equivalent bookmarks share. */
export function equivalenceKey(b: Bookmark): string {
  switch (b.kind) {
    case 'group':
      return `group\0${b.label.toLocaleLowerCase()}`;
    case 'search':
      return `search\0${b.query ?? ''}\0${keptFlag(b)}`;
    case 'heading':
      return `heading\0${b.target}\0${b.heading}`;
    default:
      return `${b.kind}\0${b.target}`;
  }
}

export function equivalent(a: Bookmark, b: Bookmark): boolean {
  return equivalenceKey(a) === equivalenceKey(b);
}

/** Checks the whole list: entries, unique ids, the group tree and equivalent siblings. */
export function checkBookmarks(list: unknown): asserts list is Bookmark[] {
  if (!Array.isArray(list)) throw invalid('Invalid bookmark', 'bookmarks');
  if (list.length > MAX_BOOKMARKS) throw invalid('Keep up to 500 bookmarks', 'bookmarks');
  const byId = new Map<string, Bookmark>();
  for (const entry of list) {
    checkOne(entry);
    if (byId.has(entry.id)) throw invalid('Invalid bookmark', 'bookmarks');
    byId.set(entry.id, entry);
  }
  const tree = 'Bookmark groups cannot contain themselves or exceed 12 levels';
  const siblings = new Set<string>();
  for (const b of byId.values()) {
    // A top-level bookmark is at level 1; every group above it adds one.
    let level = 1;
    let parent = b.parent;
    while (parent !== null) {
      const group = byId.get(parent);
      level++;
      if (!group || group.kind !== 'group' || group === b || level > MAX_DEPTH)
        throw invalid(tree, 'bookmarks');
      parent = group.parent;
    }
    const key = `${b.parent ?? ''}\0${equivalenceKey(b)}`;
    if (siblings.has(key)) throw invalid('Already bookmarked in this group', 'bookmarks');
    siblings.add(key);
  }
}

/** Lookups the availability rule needs. */
export interface TargetLookup {
  record(id: string): Record<string, unknown> | undefined;
  body(id: string): string;
}

/** Anchor ids of a note's headings: the heading's slug, numbered when repeated. */
export function headingAnchors(markdown: string, slug: (text: string) => string): string[] {
  const seen = new Map<string, number>();
  const out: string[] = [];
  for (const line of markdown.split('\n')) {
    const m = /^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$/.exec(line);
    if (!m) continue;
    const base = slug(m[1] ?? '');
    const n = (seen.get(base) ?? 0) + 1;
    seen.set(base, n);
    out.push(n === 1 ? base : `${base}-${n}`);
  }
  return out;
}

function noteAvailable(lookup: TargetLookup, id: string | undefined): boolean {
  const rec = id ? lookup.record(id) : undefined;
  return !!rec && rec.type === 'item' && !rec.archived && rec.body !== undefined;
}

/** Null when the bookmark's target can be bookmarked, else the refusal text. */
export function availability(
  b: Bookmark,
  lookup: TargetLookup,
  slug: (text: string) => string,
): string | null {
  if (b.kind === 'group' || b.kind === 'search') return null;
  if (b.kind === 'note') return noteAvailable(lookup, b.target) ? null : 'Item is archived or removed';
  if (b.kind === 'folder') {
    const rec = b.target ? lookup.record(b.target) : undefined;
    return rec && rec.type === 'folder' && rec.tree === 'notes' && !rec.archived
      ? null
      : 'Item is archived or removed';
  }
  if (!noteAvailable(lookup, b.target)) return 'Note is archived or removed';
  return headingAnchors(lookup.body(b.target!), slug).includes(b.heading ?? '')
    ? null
    : 'Heading no longer exists';
}
