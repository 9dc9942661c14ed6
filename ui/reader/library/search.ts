// Search text and keyword matching, shared by the collection, the book
// sidebar and the search palette.
import type { LibraryBook } from './model';

const MARKS = /\p{M}/gu;

/** Compatibility decomposition, marks removed, lower case: "Ｃafé" finds "cafe". */
export function normalizeSearch(text: string): string {
  return text.normalize('NFKD').replace(MARKS, '').toLocaleLowerCase();
}

/** The words of a query; empty for a blank one. */
export function searchWords(query: string): string[] {
  const trimmed = normalizeSearch(query).trim();
  return trimmed ? trimmed.split(/\s+/u) : [];
}

export function keywordText(book: LibraryBook): string {
  const { details, series } = book;
  return normalizeSearch(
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
}

/** Every word must occur somewhere in the (already normalised) keyword text. */
export function matchesWords(keywords: string, words: readonly string[]): boolean {
  return words.every((word) => keywords.includes(word));
}
