// The library's view of a book: one plain object per active book, built from
// the vault state by the adapter, so that filtering, sorting and the row and
// sidebar texts are plain functions over plain data.

import type { BookDetails } from '../records';

export type LibraryDetails = BookDetails;

export interface LibrarySeries {
  name: string;
  position: string;
}

export interface LibraryFile {
  id: string;
  name: string;
  mime: string;
  size: number;
  /** ISO 8601 text as stored. */
  added: string;
}

export interface LibraryReading {
  section: number;
  total: number;
  places: number;
  highlights: number;
}

export interface LibraryBook {
  id: string;
  title: string;
  /** Wall-clock stamps of the workspace clock, as stored on the record. */
  created: string;
  updated: string;
  /** Milliseconds: when the book came in (the file's `added`, else the record's creation). */
  addedAt: number;
  /** Milliseconds of the record's last update. */
  updatedAt: number;
  details: LibraryDetails;
  series: LibrarySeries;
  /** The first stored book file of the book, if any. */
  file: LibraryFile | null;
  /** The file's extension, or `text` for a book that reads its own body. */
  format: string;
  reading: LibraryReading | null;
  bookmarked: boolean;
}

export { READING_STATUSES } from '../records';

export const SORT_KEYS = ['added', 'last-read', 'title', 'author', 'series'] as const;
export type LibrarySort = (typeof SORT_KEYS)[number];

export const SORT_LABELS: Readonly<Record<LibrarySort, string>> = {
  added: 'Recently imported',
  'last-read': 'Recently read',
  title: 'Title',
  author: 'Author',
  series: 'Series',
};

/** The stored `read.librarySort`; anything unknown reads as `added`. */
export function readSort(value: unknown): LibrarySort {
  return (SORT_KEYS as readonly unknown[]).includes(value) ? (value as LibrarySort) : 'added';
}

export const ALL_STATUSES = 'All reading statuses';
export const ALL_FORMATS = 'All formats';

export interface LibraryFilters {
  search: string;
  /** `''` for all, else one reading status. */
  status: string;
  /** `''` for all, else one format. */
  format: string;
  view: 'collection' | 'bookmarks';
}

export const NO_FILTERS: LibraryFilters = Object.freeze({
  search: '',
  status: '',
  format: '',
  view: 'collection',
});
