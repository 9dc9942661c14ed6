// Library books built in code for the library tests.
import type { LibraryBook } from './model';

let counter = 0;

export function book(
  patch: Partial<Omit<LibraryBook, 'details' | 'series'>> & {
    details?: Partial<LibraryBook['details']>;
    series?: Partial<LibraryBook['series']>;
  },
): LibraryBook {
  counter += 1;
  const { details, series, ...rest } = patch;
  return {
    id: `note:book-${String(counter).padStart(4, '0')}`,
    title: `Book ${counter}`,
    created: '2026-10-19T10:00:00',
    updated: '2026-10-19T10:00:00',
    addedAt: counter,
    updatedAt: counter,
    file: null,
    format: 'text',
    reading: null,
    bookmarked: false,
    ...rest,
    details: { author: '', status: 'To read', page: '', pages: '', source: '', tags: '', ...details },
    series: { name: '', position: '', ...series },
  };
}
