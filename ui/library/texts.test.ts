import { describe, expect, it } from 'vitest';
import { book } from './testing';
import {
  bylineText,
  countLabel,
  detailsPositionText,
  emptyStateFor,
  fileSizeText,
  rowPositionText,
  seriesText,
  sourceWorthShowing,
  stampText,
} from './texts';

const file = {
  id: 'book-x',
  name: 'moby.epub',
  mime: 'application/epub+zip',
  size: 10,
  added: '2026-07-01T08:30:00.000Z',
};

describe('row texts', () => {
  it.each([
    [{ status: 'Finished', page: '3', pages: '9' }, 'pdf', 'Finished'],
    [{ page: '3', pages: '9' }, 'pdf', 'Page 3 of 9'],
    [{ page: '3' }, 'cbz', 'Page 3'],
    [{ page: '2', pages: '40' }, 'epub', 'Chapter 2 of 40'],
    [{ page: '' }, 'epub', ''],
  ])('position %o in %s', (details, format, text) => {
    expect(rowPositionText(book({ details, format }))).toBe(text);
  });

  it('falls back from author to file name to "Saved reading"', () => {
    expect(bylineText(book({ details: { author: ' Melville ' }, file }))).toBe('Melville');
    expect(bylineText(book({ file }))).toBe('moby.epub');
    expect(bylineText(book({}))).toBe('Saved reading');
  });

  it('chooses the empty state', () => {
    expect(emptyStateFor(true, 'bookmarks')).toMatchObject({
      title: 'No books found',
      action: 'Reset collection filters',
    });
    expect(emptyStateFor(false, 'bookmarks').title).toBe('Your bookmarked books');
    expect(emptyStateFor(false, 'collection')).toMatchObject({
      title: 'Make room for your next read',
      formats: 'PDF, EPUB, MOBI/AZW/AZW3, FB2, CBZ/CBR/CB7/CBT, TXT, Markdown, HTML, RTF, DOCX and ODT',
    });
  });
});

describe('details sidebar texts', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [8388608, '8.0 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(fileSizeText(bytes)).toEqual({ text, tooltip: `${bytes} bytes` });
  });

  it('names counts and positions by format', () => {
    expect([countLabel('pdf'), countLabel('cbr'), countLabel('epub'), countLabel('mobi')]).toEqual([
      'Pages',
      'Pages',
      'Chapters',
      'Sections',
    ]);
    const reading = { section: 4, total: 12, places: 0, highlights: 0 };
    expect(detailsPositionText(book({ format: 'pdf', reading }))).toBe('Page 4 of 12');
    expect(detailsPositionText(book({ format: 'epub', reading }))).toBe('Chapter 4 of 12');
    expect(detailsPositionText(book({ format: 'txt', reading }))).toBe('Section 4 of 12');
    expect(detailsPositionText(book({ format: 'txt' }))).toBe('Not started');
  });

  it('writes series and source only when they say something', () => {
    expect(seriesText(book({ series: { name: 'Dune', position: '2.5' } }))).toBe('Series: Dune · Book 2.5');
    expect(seriesText(book({ series: { name: 'Dune' } }))).toBe('Series: Dune');
    expect(seriesText(book({}))).toBe('');
    expect(sourceWorthShowing(book({ file, details: { source: 'moby.epub' } }))).toBe(false);
    expect(sourceWorthShowing(book({ file, details: { source: 'Library shelf 4' } }))).toBe(true);
  });

  it('shows stamps in the workspace zone, and "Not recorded" for nonsense', () => {
    expect(stampText('2026-07-01T08:30:00.000Z', 'en-GB')).toBe('1 Jul 2026, 10:30');
    expect(stampText('2026-07-01T10:30:00', 'en-GB')).toBe('1 Jul 2026, 10:30');
    expect(stampText('2026-02-30T10:30:00', 'en-GB')).toBe('Not recorded');
    expect(stampText('yesterday', 'en-GB')).toBe('Not recorded');
  });
});
