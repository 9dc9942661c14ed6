import { describe, expect, it } from 'vitest';
import { MSG } from '../errors';
import { checkListing, ExpansionBudget, isWantedPath, type ListedEntry } from './rules';

const file = (path: string, size = 10): ListedEntry => ({ path, type: 'file', size });
const MiB = 1_048_576;

describe('comic archive listing', () => {
  it('keeps the file entries of an acceptable listing, whatever their folders', () => {
    const listing: ListedEntry[] = [
      { path: './', type: 'directory', size: 0 },
      file('./第1頁.jpg'),
      file('Vol. 1/p2.png'),
      { path: 'up', type: 'symbolic link', size: 0 },
      // Without a type, a name ending in a slash or an empty entry is no file.
      { path: 'untyped/', type: undefined, size: 0 },
      { path: 'untyped/empty.png', type: undefined, size: 0 },
      { path: 'untyped/page.png', type: undefined, size: 3 },
    ];
    expect(checkListing(listing).map((e) => e.path)).toEqual([
      './第1頁.jpg',
      'Vol. 1/p2.png',
      'untyped/page.png',
    ]);
  });

  it.each([
    ['a parent-folder segment', [file('../../tmp/evil.jpg')], MSG.comicPath],
    ['an absolute path', [file('/etc/p.jpg')], MSG.comicPath],
    ['a backslash', [file('a\\b.jpg')], MSG.comicPath],
    ['a control character', [file('a\u0007.jpg')], MSG.comicPath],
    ['a prototype segment', [file('__proto__/p.jpg')], MSG.comicPath],
    ['a constructor segment', [file('a/constructor')], MSG.comicPath],
    ['a path of 501 characters', [file(`${'a'.repeat(497)}.jpg`)], MSG.comicPath],
    ['a path given twice', [file('p.jpg'), file('p.jpg')], MSG.comicDuplicate],
    ['a page declaring 8 MiB and a byte', [file('p.jpg', 8 * MiB + 1)], MSG.comicPageSize],
    ['a negative size', [file('p.jpg', -1)], MSG.comicPageSize],
    [
      'pages declaring more than 32 MiB together',
      Array.from({ length: 5 }, (_, i) => file(`${i}.jpg`, 7 * MiB)),
      MSG.comicExpansion,
    ],
    [
      '2,001 entries, most of them not pages',
      [file('p.jpg'), ...Array.from({ length: 2000 }, (_, i) => file(`notes/${i}.txt`, 1))],
      MSG.comicEntries,
    ],
    ['a listing that is not a list', { 'p.jpg': 1 }, MSG.comicEntries],
  ])('refuses %s', (_name, listing, message) => {
    expect(() => checkListing(listing)).toThrow(message);
  });

  it('accepts the limits themselves: 2,000 entries, 8 MiB pages, 32 MiB in all, 500-character paths', () => {
    const pages = Array.from({ length: 4 }, (_, i) => file(`${i}.jpg`, 8 * MiB));
    const notes = Array.from({ length: 1995 }, (_, i) => file(`n/${i}.txt`, 0));
    expect(checkListing([...pages, ...notes, file(`${'a'.repeat(496)}.jpg`, 0)])).toHaveLength(2000);
  });

  it('decompresses only pages and the ComicInfo metadata', () => {
    expect(['a.JPG', 'b/c.jpeg', 'd.webp', 'e.gif', 'f.png', 'x/COMICINFO.xml'].every(isWantedPath)).toBe(
      true,
    );
    expect(['notes.txt', 'thumbs.db', 'comicinfo.xml.bak', 'page.jpg/readme'].some(isWantedPath)).toBe(false);
  });
});

describe('real extracted sizes', () => {
  it('hold each page to 8 MiB and the archive to 32 MiB, however the headers were checked', () => {
    const budget = new ExpansionBudget();
    budget.take(8 * MiB);
    budget.take(8 * MiB);
    budget.take(8 * MiB);
    expect(() => budget.take(8 * MiB + 1)).toThrow(MSG.comicReadingLimit);
    budget.take(8 * MiB);
    expect(() => budget.take(1)).toThrow(MSG.comicReadingLimit);
  });
});
