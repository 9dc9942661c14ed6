import { describe, expect, it } from 'vitest';
import { defaultReadingState, type ReadingMark, type ReadingState } from '../records';
import { notebookCountText, notebookIndex, searchNotebook } from './notebook';
import { book } from './testing';

function highlight(id: string, quote: string, note?: string): ReadingMark {
  return {
    id,
    kind: 'highlight',
    section: 1,
    offset: 0.5,
    label: quote.slice(0, 120),
    quote,
    start: 0,
    end: quote.length,
    ...(note ? { note } : {}),
  };
}

const stateWith = (marks: ReadingMark[]): ReadingState => ({ ...defaultReadingState(), total: 3, marks });

describe('the annotation notebook’s search', () => {
  it('scans at most 20,000 marks in library order and says when it was cut', () => {
    const books = Array.from({ length: 3 }, (_, b) => book({ title: `Volume ${b}` }));
    const reading = Object.fromEntries(
      books.map((b, i) => [
        b.id,
        stateWith(
          Array.from({ length: 8000 }, (_, m) => highlight(`m${i}-${m}`, `passage ${m} of volume ${i}`)),
        ),
      ]),
    );
    const index = notebookIndex(books, reading);
    expect(index.entries).toHaveLength(20_000);
    expect(index.entries.at(-1)?.mark.id).toBe('m2-3999');
    const found = searchNotebook(index, '  VOLUME 2 ');
    expect(found.matches).toBe(4000);
    expect(found.rows).toHaveLength(100);
    expect(notebookCountText(found)).toBe(
      '4000 matches · Showing at most 100 results from the first 20,000 saved marks; narrow your search. Active books only. Search runs in unlocked memory.',
    );
    // Exactly 20,000 marks is no cut.
    const exact = notebookIndex(books.slice(0, 2), {
      ...reading,
      [books[1]!.id]: stateWith(
        reading[books[1]!.id]!.marks.concat(
          Array.from({ length: 4000 }, (_, m) => highlight(`x${m}`, 'more')),
        ),
      ),
    });
    expect(exact.entries).toHaveLength(20_000);
    expect(exact.cut).toBe(false);
  });

  it('matches the book title, quote, label and note, and sees a changed book at once', () => {
    const river = book({ title: 'The River' });
    const hills = book({ title: 'Hills' });
    const riverMarks = [highlight('r1', 'Water under the bridge', 'Remember the Keeper')];
    const hillsMarks = [highlight('h1', 'A long climb')];
    const first = notebookIndex([river, hills], {
      [river.id]: stateWith(riverMarks),
      [hills.id]: stateWith(hillsMarks),
    });
    expect(searchNotebook(first, 'keeper').rows.map((r) => r.mark.id)).toEqual(['r1']);
    expect(searchNotebook(first, 'river').rows.map((r) => r.mark.id)).toEqual(['r1']);
    expect(searchNotebook(first, '').matches).toBe(2);

    // A note written in the second book and a renamed first book: both show at the next search.
    const noted = [{ ...hillsMarks[0]!, note: 'The keeper waved' }];
    const renamed = { ...river, title: 'The Stream' };
    const second = notebookIndex([renamed, hills], {
      [river.id]: stateWith(riverMarks),
      [hills.id]: stateWith(noted),
    });
    expect(searchNotebook(second, 'keeper').rows.map((r) => [r.bookTitle, r.mark.id])).toEqual([
      ['The Stream', 'r1'],
      ['Hills', 'h1'],
    ]);
    expect(searchNotebook(second, 'river').matches).toBe(0);
  });
});
