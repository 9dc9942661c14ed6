import { describe, expect, it } from 'vitest';
import { bookCountText, filtersActive, formatChoices, libraryList } from './listing';
import { NO_FILTERS, readSort, type LibraryBook, type LibraryFilters } from './model';
import { book } from './testing';

const titles = (books: readonly LibraryBook[]) => books.map((b) => b.title);
const filters = (patch: Partial<LibraryFilters>): LibraryFilters => ({ ...NO_FILTERS, ...patch });

describe('sorting', () => {
  it('orders series by name, then numeric position, then title', () => {
    const books = [
      book({ title: 'Ten', series: { name: 'Saga', position: '10' } }),
      book({ title: 'Two and a half', series: { name: 'saga', position: '2.5' } }),
      book({ title: 'Unnumbered', series: { name: 'Saga' } }),
      book({ title: 'Two', series: { name: 'Saga', position: '2' } }),
      book({ title: 'Two point one', series: { name: 'Saga', position: '2.10' } }),
      book({ title: 'Alone' }),
      book({ title: 'Another', series: { name: 'Ábc', position: '1' } }),
    ];
    expect(titles(libraryList(books, NO_FILTERS, 'series'))).toEqual([
      'Another',
      'Two',
      'Two point one',
      'Two and a half',
      'Ten',
      'Unnumbered',
      'Alone',
    ]);
  });

  it('compares titles and authors naturally, ignoring case and accents, blank authors last', () => {
    const books = [
      book({ title: 'volume 10', details: { author: 'Zola' } }),
      book({ title: 'Volume 9', details: { author: '' } }),
      book({ title: 'Émile', details: { author: 'émile' } }),
      book({ title: 'echo', details: { author: 'Eliot' } }),
    ];
    expect(titles(libraryList(books, NO_FILTERS, 'title'))).toEqual([
      'echo',
      'Émile',
      'Volume 9',
      'volume 10',
    ]);
    expect(titles(libraryList(books, NO_FILTERS, 'author'))).toEqual([
      'echo',
      'Émile',
      'volume 10',
      'Volume 9',
    ]);
  });

  it('sorts by import time, newest first, and reads an unknown sort as that', () => {
    const books = [
      book({ title: 'Old', addedAt: 1 }),
      book({ title: 'New', addedAt: 3 }),
      book({ title: 'Mid', addedAt: 2 }),
    ];
    expect(readSort('shelf-order')).toBe('added');
    expect(readSort(undefined)).toBe('added');
    expect(readSort('series')).toBe('series');
    expect(titles(libraryList(books, NO_FILTERS, readSort('shelf-order')))).toEqual(['New', 'Mid', 'Old']);
  });

  it('puts read books first by last update, the rest by import time', () => {
    const reading = { section: 1, total: 2, places: 0, highlights: 0 };
    const books = [
      book({ title: 'Unread new', addedAt: 9 }),
      book({ title: 'Read long ago', reading, updatedAt: 1, addedAt: 8 }),
      book({ title: 'Unread old', addedAt: 2 }),
      book({ title: 'Read lately', reading, updatedAt: 5, addedAt: 1 }),
    ];
    expect(titles(libraryList(books, NO_FILTERS, 'last-read'))).toEqual([
      'Read lately',
      'Read long ago',
      'Unread new',
      'Unread old',
    ]);
  });

  it('breaks ties by title, then id', () => {
    const a = book({ id: 'note:b', title: 'Same', addedAt: 1 });
    const b = book({ id: 'note:a', title: 'same', addedAt: 1 });
    expect(libraryList([a, b], NO_FILTERS, 'added').map((x) => x.id)).toEqual(['note:a', 'note:b']);
  });
});

describe('filters', () => {
  const file = (name: string) => ({
    id: `book-${name}`,
    name,
    mime: 'x/y',
    size: 1,
    added: '2026-01-01T00:00:00Z',
  });
  const books = [
    book({
      title: 'Crime and Punishment',
      details: { author: 'Dostoyevsky', status: 'Reading' },
      file: file('cp.epub'),
      format: 'epub',
    }),
    book({
      title: 'Les Misérables',
      details: { author: 'Hugo', tags: 'classic' },
      file: file('lm.pdf'),
      format: 'pdf',
    }),
    book({ title: 'Notes', bookmarked: true }),
    book({
      title: 'Ｆｕｌｌ width',
      series: { name: 'Wide', position: '3' },
      format: 'pdf',
      file: file('fw.pdf'),
    }),
  ];

  it.each([
    ['miserables', ['Les Misérables']],
    ['  HUGO  classic ', ['Les Misérables']],
    ['hugo crime', []],
    ['full wide 3', ['Ｆｕｌｌ width']],
    ['epub', ['Crime and Punishment']],
    ['text', ['Notes']],
    ['cp.epub', ['Crime and Punishment']],
    ['reading', ['Crime and Punishment']],
  ])('search %j', (search, expected) => {
    expect(titles(libraryList(books, filters({ search }), 'title'))).toEqual(expected);
  });

  it('filters by status, format and the Bookmarks view', () => {
    expect(titles(libraryList(books, filters({ status: 'Reading' }), 'title'))).toEqual([
      'Crime and Punishment',
    ]);
    expect(titles(libraryList(books, filters({ format: 'pdf' }), 'title'))).toEqual([
      'Ｆｕｌｌ width',
      'Les Misérables',
    ]);
    expect(titles(libraryList(books, filters({ view: 'bookmarks' }), 'title'))).toEqual(['Notes']);
    expect(formatChoices(books)).toEqual(['epub', 'pdf', 'text']);
  });

  it('knows when filters are active, and counts', () => {
    expect(filtersActive(NO_FILTERS)).toBe(false);
    expect(filtersActive(filters({ search: '   ' }))).toBe(false);
    expect(filtersActive(filters({ view: 'bookmarks' }))).toBe(false);
    expect(filtersActive(filters({ format: 'pdf' }))).toBe(true);
    expect([bookCountText(1), bookCountText(0), bookCountText(2)]).toEqual(['1 book', '0 books', '2 books']);
  });
});
