// Library list benchmark: filtering and sorting the collection of 2,000 and
// 20,000 books (the record limit), per sort and per search keystroke.
// Run: node bench/library/run.ts
import { registerHooks } from 'node:module';
import os from 'node:os';

// The interface's imports leave out ".ts" (bundler resolution); Node wants it spelled out.
registerHooks({
  resolve(specifier, context, next) {
    if ((specifier.startsWith('./') || specifier.startsWith('../')) && !/\.[cm]?[jt]sx?$/.test(specifier)) {
      try {
        return next(`${specifier}.ts`, context);
      } catch {
        return next(`${specifier}/index.ts`, context);
      }
    }
    return next(specifier, context);
  },
});

type Listing = typeof import('../../ui/library/listing');
type LibraryBook = import('../../ui/library/model').LibraryBook;
type LibrarySort = import('../../ui/library/model').LibrarySort;

const L: Listing = await import(new URL('../../ui/library/listing.ts', import.meta.url).href);

const WORDS = ['sea', 'night', 'garden', 'Émile', 'river', 'letters', 'winter', 'château', 'voyage', 'house'];
const STATUSES = ['To read', 'Reading', 'Finished', 'Paused'];

function makeBooks(count: number): LibraryBook[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `note:${String(i).padStart(8, '0')}-0000-4000-8000-000000000000`,
    title: `The ${WORDS[i % 10]} of ${WORDS[(i * 7) % 10]} ${i}`,
    created: '2026-10-19T10:00:00',
    updated: '2026-10-19T10:00:00',
    addedAt: (i * 7919) % count,
    updatedAt: (i * 104729) % count,
    details: {
      author: `Author ${i % 97}`,
      status: STATUSES[i % 4]!,
      page: String(i % 50),
      pages: '120',
      source: `book-${i}.epub`,
      tags: i % 3 ? 'classic' : '',
    },
    series:
      i % 5
        ? { name: `Series ${i % 40}`, position: String((i % 12) + (i % 2 ? 0.5 : 0)) }
        : { name: '', position: '' },
    file: {
      id: `book-${i}`,
      name: `book-${i}.epub`,
      mime: 'application/epub+zip',
      size: 1000 + i,
      added: '2026-10-19T08:00:00Z',
    },
    format: ['epub', 'pdf', 'txt', 'cbz'][i % 4]!,
    reading: i % 2 ? { section: 3, total: 120, places: 1, highlights: 2 } : null,
    bookmarked: i % 11 === 0,
  }));
}

function time(run: () => unknown, repeat = 5): number {
  const samples: number[] = [];
  for (let i = 0; i < repeat; i += 1) {
    const start = performance.now();
    run();
    samples.push(performance.now() - start);
  }
  return samples.sort((a, b) => a - b)[Math.floor(samples.length / 2)]!;
}

const none = { search: '', status: '', format: '', view: 'collection' as const };
console.log(`node ${process.version}, ${os.cpus()[0]?.model ?? 'cpu'}`);
for (const count of [2000, 20000]) {
  const books = makeBooks(count);
  console.log(`\n${count} books`);
  for (const sort of ['added', 'last-read', 'title', 'author', 'series'] as LibrarySort[]) {
    console.log(`  sort ${sort.padEnd(9)} ${time(() => L.libraryList(books, none, sort)).toFixed(1)} ms`);
  }
  const fresh = makeBooks(count);
  const first = time(() => L.libraryList(fresh, { ...none, search: 's' }, 'title'), 1);
  console.log(`  first search keystroke (keywords normalised) ${first.toFixed(1)} ms`);
  const query = 'the sea of river';
  for (const length of [3, 7, query.length]) {
    const search = query.slice(0, length);
    const ms = time(() => L.libraryList(fresh, { ...none, search }, 'title'));
    console.log(`  search "${search}" ${ms.toFixed(1)} ms`);
  }
}
