import { describe, expect, it } from 'vitest';
import {
  findIn,
  foldQuery,
  foldText,
  MAX_MATCHES,
  SearchAbandoned,
  searchBook,
  searchStatus,
  snippetOf,
  type SearchSource,
} from './find';

/** The original text of every match of `query` in `text`. */
function matches(text: string, query: string): string[] {
  return findIn(foldText(text), foldQuery(query), 100).map(([start, end]) => text.slice(start, end));
}

describe('literal, case-insensitive matching', () => {
  it.each([
    ['plain text, any case', 'The River and the river.', 'RIVER', ['River', 'river']],
    ['sharp s and double s', 'Die Straße, die STRASSE.', 'strasse', ['Straße', 'STRASSE']],
    ['final sigma', 'ΟΔΥΣΣΕΥΣ και Οδυσσευς', 'οδυσσευς', ['ΟΔΥΣΣΕΥΣ', 'Οδυσσευς']],
    ['Cyrillic', 'Война и МИР, мир.', 'мир', ['МИР', 'мир']],
    ['characters outside the basic plane', '𐐀𐐨 and 𐐨𐐨', '𐐨𐐨', ['𐐀𐐨', '𐐨𐐨']],
    ['decomposed text for a composed query', 'Cafe\u0301 and café', 'CAFÉ', ['Cafe\u0301', 'café']],
    ['a letter that lowers to two characters', 'İstanbul, istanbul', 'i̇stanbul', ['İstanbul']],
    ['regular expression characters are literal', 'a.b a+b (a.b)', '(a.b)', ['(a.b)']],
    ['nothing for an empty query', 'text', '', []],
  ])('%s', (_name, text, query, expected) => {
    expect(matches(text, query)).toEqual(expected);
  });

  it('keeps positions in a long text where only some stretches need the slow fold', () => {
    // Decomposed letters (e + acute, か + voicing mark) and a lengthening İ far
    // apart, each among long runs of plain text.
    const plain = 'river and mill. '.repeat(40);
    const kana = 'かきくけこ'.repeat(120);
    const text = `${plain}Cafe\u0301 ${kana}か\u3099っこう ${plain}İİ café ${kana}がっこう`;
    expect(matches(text, 'CAFÉ')).toEqual(['Cafe\u0301', 'café']);
    expect(matches(text, 'がっこう')).toEqual(['か\u3099っこう', 'がっこう']);
    expect(matches(text, 'mill')).toHaveLength(80);
    const [last] = findIn(foldText(text), foldQuery('がっこう'), 2).slice(1) as [[number, number]];
    expect(last).toEqual([text.length - 4, text.length]);
  });

  it('counts matches after a lengthening character in the text’s own positions', () => {
    const text = 'İİ river';
    const [[start, end]] = findIn(foldText(text), foldQuery('river'), 1) as [[number, number]];
    expect([start, end]).toEqual([3, 8]);
  });
});

describe('snippets', () => {
  it('run from 45 characters before the match to 90 after its end, white space run together', () => {
    const text = `${'a'.repeat(100)}\n\nMATCH${'b'.repeat(200)}`;
    const snippet = snippetOf(text, 102, 107);
    expect(snippet.before).toBe(`${'a'.repeat(43)} `);
    expect(snippet.match).toBe('MATCH');
    expect(snippet.after).toBe('b'.repeat(90));
    expect(snippet.clipped).toEqual({ before: true, after: true });
    expect(snippetOf('short match here', 6, 11)).toEqual({
      before: 'short ',
      match: 'match',
      after: ' here',
      clipped: { before: false, after: false },
    });
  });
});

function source(texts: string[], limit = texts.length): SearchSource & { asked: number[] } {
  const asked: number[] = [];
  return { total: texts.length, limit, asked, text: (n) => (asked.push(n), texts[n - 1] ?? '') };
}

describe('searching a book', () => {
  it('stops at 100 matches and says so', async () => {
    const texts = Array.from({ length: 30 }, () => 'one fox two fox three fox four fox five fox');
    const outcome = await searchBook(source(texts), 'fox', { current: () => true, pause: async () => {} });
    expect(outcome.results).toHaveLength(MAX_MATCHES);
    expect(outcome.results.at(-1)).toMatchObject({ section: 20, start: 40, end: 43 });
    expect(searchStatus(outcome)).toBe('Showing the first 100 matches.');
  });

  it('pauses after every 12th section and reports results so far', async () => {
    const texts = Array.from({ length: 30 }, (_, i) => (i % 10 === 0 ? 'a fox' : 'nothing'));
    const reports: number[] = [];
    let pauses = 0;
    const outcome = await searchBook(source(texts), 'FOX', {
      current: () => true,
      progress: (results, searched) => reports.push(results.length * 100 + searched),
      pause: async () => void pauses++,
    });
    expect(pauses).toBe(2);
    expect(reports).toEqual([212, 324]);
    expect(searchStatus(outcome)).toBe('3 matches.');
  });

  it('is abandoned when a newer search takes over', async () => {
    const texts = Array.from({ length: 40 }, () => 'fox');
    const book = source(texts);
    let current = true;
    const run = searchBook(book, 'fox', {
      current: () => current,
      pause: async () => void (current = false),
    });
    await expect(run).rejects.toBeInstanceOf(SearchAbandoned);
    expect(book.asked).toHaveLength(12);
  });

  it('covers only the first 1,000 pages of a longer PDF and says so', async () => {
    const pages = Array.from({ length: 1200 }, (_, i) => (i === 4 || i === 1100 ? 'the fox' : ''));
    const book = source(pages, 1000);
    const outcome = await searchBook(book, ' fox ', { current: () => true, pause: async () => {} });
    expect(book.asked.at(-1)).toBe(1000);
    expect(searchStatus(outcome)).toBe('1 match in the first 1000 pages.');
    expect(searchStatus({ ...outcome, results: [] })).toBe('0 matches in the first 1000 pages.');
  });
});
