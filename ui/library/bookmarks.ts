// How the library uses bookmarks: the set of bookmarked books, and the one
// change that toggles a book's bookmark.

export interface BookmarkLike {
  id: string;
  kind: string;
  target?: string;
}

/** Distinct targets of `note` and `heading` bookmarks, in list order. */
export function bookmarkedBooks(bookmarks: readonly BookmarkLike[]): string[] {
  const out: string[] = [];
  for (const mark of bookmarks) {
    if ((mark.kind === 'note' || mark.kind === 'heading') && mark.target && !out.includes(mark.target)) {
      out.push(mark.target);
    }
  }
  return out;
}

export type BookmarkToggle =
  | { op: 'remove'; id: string }
  | {
      op: 'put';
      bookmark: { id: string; parent: null; label: ''; kind: 'note'; target: string };
    };

/** The argument of `kavra.bookmark.change` that toggles a book's bookmark. */
export function toggleBookmark(bookmarks: readonly BookmarkLike[], bookId: string): BookmarkToggle {
  const existing = bookmarks.find((mark) => mark.kind === 'note' && mark.target === bookId);
  if (existing) return { op: 'remove', id: existing.id };
  return {
    op: 'put',
    bookmark: { id: crypto.randomUUID(), parent: null, label: '', kind: 'note', target: bookId },
  };
}

export function bookmarkActionText(bookmarked: boolean): string {
  return bookmarked ? 'Remove bookmark' : 'Bookmark book';
}
