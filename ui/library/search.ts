// Search text and keyword matching, shared by the collection, the book
// sidebar and the search palette.
import type { LibraryBook } from './model';

const MARKS = /\p{M}/gu;

/** Compatibility decomposition, marks removed, lower case: "Ｃafé" finds "cafe". */
const NON_ASCII = /[^\u0000-\u007f]/;

export function normalizeSearch(text: string): string {
  // Plain ASCII has nothing to decompose; most titles are, and this runs per book.
  const folded = NON_ASCII.test(text) ? text.normalize('NFKD').replace(MARKS, '') : text;
  return folded.toLocaleLowerCase();
}

/** The words of a query; empty for a blank one. */
export function searchWords(query: string): string[] {
  const trimmed = normalizeSearch(query).trim();
  return trimmed ? trimmed.split(/\s+/u) : [];
}

// Book objects live as long as their vault state, so each keyword text is
// normalised once per state rather than once per keystroke.
const keywordCache = new WeakMap<LibraryBook, string>();

export function keywordText(book: LibraryBook): string {
  const cached = keywordCache.get(book);
  if (cached !== undefined) return cached;
  const { details, series } = book;
  const text = normalizeSearch(
    [
      book.title,
      details.author,
      series.name,
      series.position,
      details.source,
      details.tags,
      details.status,
      book.file?.name ?? '',
      book.format,
    ].join(' '),
  );
  keywordCache.set(book, text);
  return text;
}

/** Every word must occur somewhere in the (already normalised) keyword text. */
export function matchesWords(keywords: string, words: readonly string[]): boolean {
  return words.every((word) => keywords.includes(word));
}
