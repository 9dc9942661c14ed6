// The collection: filters, the five sorts and the format choices.
import type { LibraryBook, LibraryFilters, LibrarySort } from './model';
import { keywordText, matchesWords, searchWords } from './search';

/** Natural order that ignores case and accents: "Book 2" before "book 10", "Émile" with "emile". */
const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

export function compareText(a: string, b: string): number {
  return collator.compare(a, b);
}

/** Blank values go after every non-blank one, whatever the direction of the rest. */
function blankLast(a: string, b: string): number {
  const ea = a.trim() === '';
  const eb = b.trim() === '';
  if (ea !== eb) return ea ? 1 : -1;
  return compareText(a, b);
}

/**
 * A series position as a number; positions are decimals ("2.5"), which a
 * collator would order by their digit runs ("2.10" after "2.9").
 */
function positionValue(position: string): number {
  const value = Number.parseFloat(position);
  return position.trim() === '' || !Number.isFinite(value) ? Number.POSITIVE_INFINITY : value;
}

function comparePositions(a: string, b: string): number {
  const x = positionValue(a);
  const y = positionValue(b);
  return x === y ? 0 : x < y ? -1 : 1;
}

function byTitleThenId(a: LibraryBook, b: LibraryBook): number {
  return compareText(a.title, b.title) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
}

function byAdded(a: LibraryBook, b: LibraryBook): number {
  return b.addedAt - a.addedAt;
}

const COMPARATORS: Readonly<Record<LibrarySort, (a: LibraryBook, b: LibraryBook) => number>> = {
  added: byAdded,
  'last-read': (a, b) => {
    if (!!a.reading !== !!b.reading) return a.reading ? -1 : 1;
    return a.reading ? b.updatedAt - a.updatedAt : byAdded(a, b);
  },
  title: () => 0,
  author: (a, b) => blankLast(a.details.author, b.details.author),
  series: (a, b) =>
    blankLast(a.series.name, b.series.name) || comparePositions(a.series.position, b.series.position),
};

export function sortBooks(books: readonly LibraryBook[], sort: LibrarySort): LibraryBook[] {
  const primary = COMPARATORS[sort];
  return [...books].sort((a, b) => primary(a, b) || byTitleThenId(a, b));
}

export function filtersActive(filters: LibraryFilters): boolean {
  return filters.search.trim() !== '' || filters.status !== '' || filters.format !== '';
}

export function filterBooks(books: readonly LibraryBook[], filters: LibraryFilters): LibraryBook[] {
  const words = searchWords(filters.search);
  return books.filter(
    (book) =>
      (filters.view !== 'bookmarks' || book.bookmarked) &&
      (filters.status === '' || book.details.status === filters.status) &&
      (filters.format === '' || book.format === filters.format) &&
      (words.length === 0 || matchesWords(keywordText(book), words)),
  );
}

/** The list the collection and the book sidebar show. */
export function libraryList(
  books: readonly LibraryBook[],
  filters: LibraryFilters,
  sort: LibrarySort,
): LibraryBook[] {
  return sortBooks(filterBooks(books, filters), sort);
}

/** The distinct formats present, sorted: the format filter's choices. */
export function formatChoices(books: readonly LibraryBook[]): string[] {
  return [...new Set(books.map((book) => book.format))].sort();
}

export function bookCountText(n: number): string {
  return `${n} ${n === 1 ? 'book' : 'books'}`;
}
