// The annotation notebook's search: the marks of every active book, in library
// order and each book's stored order, matched against the lower-cased query.
// The text each mark is matched in is lower-cased once per stored state, so a
// keystroke over 20,000 marks only compares.
import type { ReadingMark, ReadingState } from '../records';
import type { LibraryBook } from './model';
import { displayTitle } from './texts';

export const NOTEBOOK_TITLE = 'Annotation notebook';
export const NOTEBOOK_SEARCH = 'Search all saved passages and notes';
export const NOTEBOOK_GONE = 'This saved passage changed or was removed. Search again.';
export const NOTEBOOK_QUERY_LIMIT = 300;
export const NOTEBOOK_SCAN_LIMIT = 20_000;
export const NOTEBOOK_ROW_LIMIT = 100;

export interface NotebookEntry {
  bookId: string;
  bookTitle: string;
  mark: ReadingMark;
  /** Book title, quote, label and note, lower-cased. */
  haystack: string;
}

export interface NotebookIndex {
  entries: readonly NotebookEntry[];
  /** More marks exist than the 20,000 scanned. */
  cut: boolean;
}

// Each book's entries, kept for as long as its marks are the same array:
// marks are replaced, never edited, so a save of one book's reading state
// re-lowers that book's marks only, not the 20,000 of the whole library.
const bookEntries = new WeakMap<readonly ReadingMark[], { book: LibraryBook; entries: NotebookEntry[] }>();

function entriesOf(book: LibraryBook, marks: readonly ReadingMark[]): NotebookEntry[] {
  const known = bookEntries.get(marks);
  if (known && known.book.id === book.id && known.book.title === book.title) return known.entries;
  const bookTitle = displayTitle(book);
  const entries = marks.map((mark) => ({
    bookId: book.id,
    bookTitle,
    mark,
    haystack: [book.title, mark.quote ?? '', mark.label, mark.note ?? ''].join('\n').toLowerCase(),
  }));
  bookEntries.set(marks, { book, entries });
  return entries;
}

/** The marks to search, at most 20,000 of them, with their lower-cased text. */
export function notebookIndex(
  books: readonly LibraryBook[],
  reading: Readonly<Record<string, ReadingState>> | undefined,
): NotebookIndex {
  const entries: NotebookEntry[] = [];
  let cut = false;
  for (const book of books) {
    const marks = reading?.[book.id]?.marks ?? [];
    if (marks.length === 0) continue;
    const room = NOTEBOOK_SCAN_LIMIT - entries.length;
    if (room <= 0 || marks.length > room) cut = true;
    const own = entriesOf(book, marks);
    for (let i = 0; i < Math.min(room, own.length); i++) entries.push(own[i]!);
    if (cut) break;
  }
  return { entries, cut };
}

export interface NotebookResult {
  rows: readonly NotebookEntry[];
  matches: number;
  cut: boolean;
}

export function searchNotebook(index: NotebookIndex, query: string): NotebookResult {
  const wanted = query.slice(0, NOTEBOOK_QUERY_LIMIT).trim().toLowerCase();
  const rows: NotebookEntry[] = [];
  let matches = 0;
  for (const entry of index.entries) {
    if (wanted && !entry.haystack.includes(wanted)) continue;
    matches += 1;
    if (rows.length < NOTEBOOK_ROW_LIMIT) rows.push(entry);
  }
  return { rows, matches, cut: index.cut };
}

/** "{n} matches", the note on the cut scan, and what the search covers. */
export function notebookCountText(result: NotebookResult): string {
  const cut = result.cut
    ? ' · Showing at most 100 results from the first 20,000 saved marks; narrow your search'
    : '';
  return `${result.matches} matches${cut}. Active books only. Search runs in unlocked memory.`;
}

/** "{book title} · section {n}". */
export function notebookRowTitle(entry: NotebookEntry): string {
  return `${entry.bookTitle} · section ${entry.mark.section}`;
}
