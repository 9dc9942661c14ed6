// The author and series editor's saves over the real operation.
import { signal } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { createClock, createDispatcher, newDocument, type Notebook, type VaultState } from '../records';
import { createMemoryBackend } from '../records/testing/memory-backend';
import type { UnsavedWork } from '../reading/unsaved';
import { bookFile } from './import/testing';
import { createBookInfoWork, STILL_SAVING } from './book-info-work';
import { createLibrary } from './controller';

async function setup() {
  const backend = createMemoryBackend(newDocument());
  const state = signal<VaultState>(backend.state);
  const notebook = signal<Notebook | undefined>(backend.document.notebook);
  const listed = new Set<UnsavedWork>();
  const dispatch = createDispatcher({
    backend,
    clock: createClock(),
    actor: () => ({ who: 'vantel', device: 'test' }),
    publish: (next) => {
      notebook.value = backend.document.notebook;
      state.value = next;
    },
    showError: () => undefined,
  });
  const library = createLibrary({
    state,
    notebook,
    ready: signal(true),
    dispatch,
    prefs: { get: () => undefined, set: () => undefined },
    convertBook: async () => ({ sections: [{ text: '' }] }),
    saveUnsavedWork: async () => {
      for (const entry of listed) await entry.save();
    },
    vaultIdle: async () => undefined,
    retryPreferences: async () => undefined,
    unsavedWork: { add: (entry) => void listed.add(entry), remove: (entry) => void listed.delete(entry) },
  });
  await library.importFiles([bookFile('Dune.epub', 'x')]);
  const book = library.books.value[0]!;
  let done = 0;
  const open = () =>
    createBookInfoWork({
      library,
      bookId: book.id,
      bookTitle: book.title,
      base: library.bookInfoBase(book.id),
      initial: { author: '', name: '', position: '' },
      registry: library.unsavedWork,
      onDone: () => void (done += 1),
    });
  return { library, book, listed, open, done: () => done };
}

describe('book information editor', () => {
  it('lists a changed draft as unsaved work and saves author and series', async () => {
    const { library, book, listed, open, done } = await setup();
    const work = open();
    work.update({ author: 'Frank Herbert', name: 'Dune', position: '2.5' });
    expect([...listed].map((entry) => entry.title)).toEqual(['Book information']);
    await work.save();
    expect(listed.size).toBe(0);
    expect(done()).toBe(1);
    expect(library.bookById(book.id)).toMatchObject({
      details: { author: 'Frank Herbert' },
      series: { name: 'Dune', position: '2.5' },
    });
  });

  it('closes without a write when nothing changed, and refuses a second save while one runs', async () => {
    const { open, done, listed } = await setup();
    const unchanged = open();
    await unchanged.save();
    expect(done()).toBe(1);
    const work = open();
    work.update({ author: 'A', name: '', position: '' });
    const first = work.save();
    await expect(work.save()).rejects.toThrow(STILL_SAVING);
    await first;
    expect(listed.size).toBe(0);
  });

  it('keeps the draft listed when the save is refused, and blocks navigation with the message', async () => {
    const { library, book, listed, open } = await setup();
    const stale = open();
    const other = open();
    other.update({ author: 'Someone else', name: '', position: '' });
    await other.save();

    stale.update({ author: 'Me', name: '', position: '' });
    stale.close();
    const message =
      'Book information changed. Reopen the editor to review the latest values. Your draft is still here.';
    await expect(stale.save()).rejects.toThrow(message);
    expect(stale.error.value).toBe(message);
    expect(listed.has(stale.entry)).toBe(true);
    expect(await library.openBook(book.id)).toBe(false);
    expect(library.alert.value).toBe(message);

    await stale.discard();
    expect(listed.size).toBe(0);
    expect(await library.openBook(book.id)).toBe(true);
  });

  it('passes the series rule through in its own words', async () => {
    const { open } = await setup();
    const work = open();
    work.update({ author: '', name: '', position: '3' });
    await expect(work.save()).rejects.toThrow(
      'Use a series name and an optional nonnegative number with up to two decimals. Your draft is still here.',
    );
  });
});
