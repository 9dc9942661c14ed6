// Putting, removing and moving bookmarks: each returns a new, validated list.

import { availability, checkBookmarks, equivalent, type Bookmark, type TargetLookup } from './bookmarks';
import { OpError, invalid } from './errors';
import { slugify } from './ids';

export type BookmarkChange =
  | { op: 'put'; bookmark: Bookmark }
  | { op: 'remove'; id: string }
  | { op: 'move'; id: string; parent: string | null; before?: string | null };

const notFound = () => new OpError('not-found', 'Bookmark not found');

function validated(list: Bookmark[]): Bookmark[] {
  checkBookmarks(list);
  return list;
}

function putBookmark(list: readonly Bookmark[], bookmark: Bookmark, lookup: TargetLookup): Bookmark[] {
  const index = list.findIndex((b) => b.id === bookmark?.id);
  const next = [...list];
  if (index >= 0) next[index] = bookmark;
  else next.push(bookmark);
  // Shape first, so the rules below can rely on the fields.
  try {
    checkBookmarks(next);
  } catch (error) {
    if (!(error instanceof OpError) || error.message !== 'Already bookmarked in this group') throw error;
  }
  const old = index >= 0 ? list[index]! : undefined;
  if (old && old.kind !== bookmark.kind) throw invalid('Bookmark type cannot change', 'bookmark');
  if (!old || !equivalent(old, bookmark)) {
    const refusal = availability(bookmark, lookup, (text) => slugify(text));
    if (refusal) throw new OpError('not-found', refusal, { field: 'bookmark' });
  }
  const clash = list.some(
    (b) => b.id !== bookmark.id && b.parent === bookmark.parent && equivalent(b, bookmark),
  );
  if (clash) throw invalid('Already bookmarked in this group', 'bookmark');
  return validated(next);
}

function removeBookmark(list: readonly Bookmark[], id: string): Bookmark[] {
  const index = list.findIndex((b) => b.id === id);
  if (index < 0) throw notFound();
  const gone = list[index]!;
  const out: Bookmark[] = [];
  const staying = list.filter((b) => b.id !== id && b.parent !== id);
  for (let i = 0; i < list.length; i++) {
    const b = list[i]!;
    if (i === index) {
      for (const child of list) {
        if (child.parent !== id) continue;
        const moved = { ...child, parent: gone.parent };
        const clash = staying.find((s) => s.parent === gone.parent && equivalent(s, moved));
        if (!clash && !out.some((s) => s.parent === gone.parent && equivalent(s, moved))) {
          out.push(moved);
          continue;
        }
        if (child.kind === 'group')
          throw invalid(`Rename the group “${child.label}” before removing this one`, 'id');
      }
    } else if (b.parent !== id) out.push(b);
  }
  return validated(out);
}

function moveBookmark(
  list: readonly Bookmark[],
  id: string,
  parent: string | null,
  before?: string | null,
): Bookmark[] {
  const current = list.find((b) => b.id === id);
  if (!current) throw notFound();
  if (before === id) throw invalid('Choose another position', 'before');
  const moved: Bookmark = { ...current, parent };
  if (list.some((b) => b.id !== id && b.parent === parent && equivalent(b, moved))) {
    throw invalid('Already bookmarked in this group', 'parent');
  }
  const rest = list.filter((b) => b.id !== id);
  let at: number;
  if (before !== undefined && before !== null) {
    at = rest.findIndex((b) => b.id === before);
    if (at < 0 || rest[at]!.parent !== parent)
      throw new OpError('conflict', 'The bookmark destination changed');
  } else {
    let last = -1;
    rest.forEach((b, i) => {
      if (b.parent === parent) last = i;
    });
    at = last < 0 ? rest.length : last + 1;
  }
  return validated([...rest.slice(0, at), moved, ...rest.slice(at)]);
}

/** One bookmark change on a list; throws the refusal. */
export function changeBookmarks(
  list: readonly Bookmark[],
  change: BookmarkChange,
  lookup: TargetLookup,
): Bookmark[] {
  if (typeof change !== 'object' || change === null) throw invalid('Invalid bookmark');
  switch (change.op) {
    case 'put':
      return putBookmark(list, change.bookmark, lookup);
    case 'remove':
      return removeBookmark(list, change.id);
    case 'move':
      return moveBookmark(list, change.id, change.parent ?? null, change.before);
    default:
      throw invalid('Invalid bookmark');
  }
}

export interface BookmarkBatch {
  ids: unknown;
  action: unknown;
  parent?: unknown;
}

/** Removes or moves several bookmarks, each change applied to the result of the last. */
export function batchBookmarks(list: readonly Bookmark[], batch: BookmarkBatch): Bookmark[] {
  const select = 'Select between 1 and 500 bookmarks';
  const { ids, action } = batch;
  if (!Array.isArray(ids) || ids.length < 1 || ids.length > 500 || ids.some((x) => typeof x !== 'string')) {
    throw invalid(select, 'ids');
  }
  if (action !== 'remove' && action !== 'move') throw invalid(select, 'action');
  const unique = [...new Set(ids as string[])];
  const byId = new Map(list.map((b) => [b.id, b]));
  if (unique.some((id) => !byId.has(id)))
    throw new OpError('not-found', 'A selected bookmark no longer exists');
  const parent = batch.parent ?? null;
  if (action === 'remove')
    return unique.reduce<Bookmark[]>((acc, id) => removeAfterEarlier(acc, id), [...list]);
  if (parent !== null && (typeof parent !== 'string' || byId.get(parent)?.kind !== 'group')) {
    throw invalid('Choose a bookmark group', 'parent');
  }
  const selected = new Set(unique);
  const hasSelectedAncestor = (id: string) => {
    let p = byId.get(id)?.parent ?? null;
    for (let guard = 0; p !== null && guard <= 12; guard++) {
      if (selected.has(p)) return true;
      p = byId.get(p)?.parent ?? null;
    }
    return false;
  };
  let out = [...list];
  for (const id of unique) {
    if (!hasSelectedAncestor(id)) out = moveBookmark(out, id, parent as string | null);
  }
  return out;
}

/** In a removal batch an earlier removal may already have taken a child with it. */
function removeAfterEarlier(list: Bookmark[], id: string): Bookmark[] {
  return list.some((b) => b.id === id) ? removeBookmark(list, id) : list;
}
