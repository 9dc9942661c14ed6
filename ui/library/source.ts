// From the vault to the library's plain book objects: every active record with
// a note body is a book, paired with its first stored book file, its details,
// series, reading state and bookmark. Computed once per state and notebook.
import {
  detailsOf,
  defaultDetails,
  itemsWithFacet,
  itemTitle,
  seriesOf,
  stampAsInstant,
  type Attachment,
  type Notebook,
  type ReadingState,
  type Rec,
  type VaultState,
} from '../records';
import { bookFiles, extensionOf } from '../formats/book-files';
import { bookmarkedBooks } from './bookmarks';
import type { LibraryBook, LibraryReading } from './model';

function instant(text: string | undefined): number {
  const iso = stampAsInstant(text);
  return iso ? Date.parse(iso) : 0;
}

function readingOf(state: ReadingState | undefined): LibraryReading | null {
  if (!state) return null;
  let places = 0;
  let highlights = 0;
  for (const mark of state.marks) {
    if (mark.kind === 'place') places += 1;
    else if (mark.kind === 'highlight') highlights += 1;
  }
  return { section: state.section, total: state.total, places, highlights };
}

/** The vault check has already passed; a property that still fails reads as the defaults. */
function safely<T>(read: () => T, fallback: T): T {
  try {
    return read();
  } catch {
    return fallback;
  }
}

function toBook(
  rec: Rec,
  file: Attachment | undefined,
  notebook: Notebook | undefined,
  marked: Set<string>,
): LibraryBook {
  const properties = rec.body?.properties;
  return {
    id: rec.id,
    title: itemTitle(rec),
    created: rec.created,
    updated: rec.updated,
    addedAt: instant(file?.added ?? rec.created),
    updatedAt: instant(rec.updated),
    details: safely(() => detailsOf(properties), defaultDetails()),
    series: safely(() => seriesOf(properties), { name: '', position: '' }),
    file: file ? { id: file.id, name: file.name, mime: file.mime, size: file.size, added: file.added } : null,
    format: file ? extensionOf(file.name) : 'text',
    reading: readingOf(notebook?.reading?.[rec.id]),
    bookmarked: marked.has(rec.id),
  };
}

const cache = new WeakMap<VaultState, WeakMap<object, LibraryBook[]>>();
const NO_NOTEBOOK = {};

/** The active books in record order. */
export function libraryBooks(state: VaultState, notebook: Notebook | undefined): readonly LibraryBook[] {
  let byNotebook = cache.get(state);
  if (!byNotebook) cache.set(state, (byNotebook = new WeakMap()));
  const key = notebook ?? NO_NOTEBOOK;
  const cached = byNotebook.get(key);
  if (cached) return cached;
  const files = bookFiles(notebook);
  const marked = new Set(bookmarkedBooks(notebook?.bookmarks ?? []));
  const books = itemsWithFacet(state, 'body')
    .filter((rec) => !rec.archived)
    .map((rec) => toBook(rec, files.get(rec.id), notebook, marked));
  byNotebook.set(key, books);
  return books;
}

/** Whether an id names an active book: the rule that reduces stored pins. */
export function isActiveBook(state: VaultState, id: string): boolean {
  const rec = state.recs.get(id);
  return !!rec && rec.type === 'item' && !rec.archived && rec.body !== undefined;
}
