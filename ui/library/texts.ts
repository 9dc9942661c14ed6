// What the collection rows, the empty states and the book details sidebar say.
import { WORKSPACE_ZONE } from '../records';
import { FORMAT_LIST_TEXT, PAGED_FORMATS } from '../formats/book-files';
import type { LibraryBook } from './model';

export function formatBadge(book: LibraryBook): string {
  return book.format.toUpperCase();
}

export function displayTitle(book: LibraryBook): string {
  return book.title.trim() || 'Untitled';
}

/** The author, else the file name, else "Saved reading". */
export function bylineText(book: LibraryBook): string {
  return book.details.author.trim() || book.file?.name || 'Saved reading';
}

/** The row's position text: "Finished", "Page 4 of 12", "Chapter 2", or nothing. */
export function rowPositionText(book: LibraryBook): string {
  const { status, page, pages } = book.details;
  if (status === 'Finished') return 'Finished';
  if (!page) return '';
  const unit = PAGED_FORMATS.has(book.format) ? 'Page' : 'Chapter';
  return `${unit} ${page}${pages ? ` of ${pages}` : ''}`;
}

export interface EmptyState {
  title: string;
  text: string;
  /** The reset button's label, when the state offers one. */
  action?: string;
  /** The accepted formats, under the first-run message. */
  formats?: string;
}

export function emptyStateFor(filtered: boolean, view: 'collection' | 'bookmarks'): EmptyState {
  if (filtered) {
    return {
      title: 'No books found',
      text: 'Try another search, or clear your filters.',
      action: 'Reset collection filters',
    };
  }
  if (view === 'bookmarks')
    return { title: 'Your bookmarked books', text: 'Bookmark a book to keep it close.' };
  return {
    title: 'Make room for your next read',
    text: 'Drop books here to start your collection, or import a folder in Settings.',
    formats: FORMAT_LIST_TEXT,
  };
}

export const DROP_MORE_HINT = 'Drop more books anywhere to add them to your collection.';
export const DROP_HINT_TITLE = 'Drop books to import';
export const DROP_HINT_TEXT = 'Keep your collection on this device';

export function sidebarEmptyText(searching: boolean): string {
  return searching ? 'No matching books.' : 'Imported books appear here.';
}

const COMIC_OR_PDF = PAGED_FORMATS;

/** "Pages" for PDF and comics, "Chapters" for EPUB, "Sections" otherwise. */
export function countLabel(format: string): 'Pages' | 'Chapters' | 'Sections' {
  if (COMIC_OR_PDF.has(format)) return 'Pages';
  return format === 'epub' ? 'Chapters' : 'Sections';
}

function unitOf(format: string): 'Page' | 'Chapter' | 'Section' {
  const label = countLabel(format);
  return label === 'Pages' ? 'Page' : label === 'Chapters' ? 'Chapter' : 'Section';
}

/** The book's size in sections: the reading state's total, else the `pages` detail. */
export function sectionCount(book: LibraryBook): string {
  if (book.reading) return String(book.reading.total);
  return book.details.pages;
}

export function detailsPositionText(book: LibraryBook): string {
  if (!book.reading) return 'Not started';
  return `${unitOf(book.format)} ${book.reading.section} of ${book.reading.total}`;
}

export function readActionText(book: LibraryBook): string {
  return book.reading ? 'Continue reading' : 'Read book';
}

export function seriesText(book: LibraryBook): string {
  const { name, position } = book.series;
  if (!name.trim()) return '';
  return position.trim() ? `Series: ${name} · Book ${position}` : `Series: ${name}`;
}

/** Source / reference is shown only when it says more than the file name. */
export function sourceWorthShowing(book: LibraryBook): boolean {
  const source = book.details.source.trim();
  return source !== '' && source !== (book.file?.name ?? '');
}

export interface SizeText {
  text: string;
  tooltip: string;
}

export function fileSizeText(bytes: number): SizeText {
  const tooltip = `${bytes} bytes`;
  if (bytes < 1024) return { text: `${bytes} B`, tooltip };
  if (bytes < 1024 * 1024) return { text: `${(bytes / 1024).toFixed(1)} KB`, tooltip };
  return { text: `${(bytes / (1024 * 1024)).toFixed(1)} MB`, tooltip };
}

const WALL_TIME = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2}))?)?$/;
const WITH_ZONE = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:\d{2})$/;

/**
 * A stored time in medium date and short time. Record stamps are wall-clock
 * times of the workspace zone and are shown as written; file stamps are
 * instants and are shown in that same zone, so both read alike.
 */
export function stampText(text: string, locale?: string): string {
  const style = { dateStyle: 'medium', timeStyle: 'short' } as const;
  if (WITH_ZONE.test(text)) {
    const ms = Date.parse(text);
    if (Number.isFinite(ms))
      return new Intl.DateTimeFormat(locale, { ...style, timeZone: WORKSPACE_ZONE }).format(ms);
  }
  const wall = WALL_TIME.exec(text);
  if (wall) {
    const [, y, mo, d, h = '0', mi = '0', s = '0'] = wall;
    const ms = Date.UTC(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi), Number(s));
    const date = new Date(ms);
    if (date.getUTCMonth() === Number(mo) - 1 && date.getUTCDate() === Number(d)) {
      return new Intl.DateTimeFormat(locale, { ...style, timeZone: 'UTC' }).format(ms);
    }
  }
  return 'Not recorded';
}
