// @vitest-environment jsdom
// The library over the real dispatcher, operations and vault document.
import { effect, signal } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import {
  createClock,
  createDispatcher,
  defaultReadingState,
  newDocument,
  type Notebook,
  type VaultState,
} from '../records';
import { createMemoryBackend } from '../records/testing/memory-backend';
import { convertBook } from '../formats';
import { MSG } from '../formats/messages';
import { bookFile } from './import/testing';
import { createLibrary, ORIGINAL_UNAVAILABLE, type LibraryHost } from './controller';
import { isPlaceholder } from './panes';

function setup(prefs: Record<string, unknown> = {}) {
  const backend = createMemoryBackend(newDocument());
  const state = signal<VaultState>(backend.state);
  const notebook = signal<Notebook | undefined>(backend.document.notebook);
  const ready = signal(true);
  const stored: Record<string, unknown> = { ...prefs };
  const errors: string[] = [];
  const dispatch = createDispatcher({
    backend,
    clock: createClock(() => Date.UTC(2026, 11, 1, 9, 0, 0)),
    actor: () => ({ who: 'vantel', device: 'test' }),
    publish: (next) => {
      state.value = next;
      notebook.value = backend.document.notebook;
    },
    showError: (message) => errors.push(message),
  });
  let unsaved: () => Promise<void> = async () => undefined;
  const host: LibraryHost = {
    state,
    notebook,
    ready,
    dispatch,
    prefs: { get: (key) => stored[key], set: (key, value) => void (stored[key] = value) },
    convertBook,
    saveUnsavedWork: () => unsaved(),
    vaultIdle: async () => undefined,
    retryPreferences: async () => undefined,
  };
  const library = createLibrary(host);
  return {
    library,
    host,
    stored,
    errors,
    backend,
    ready,
    setUnsaved: (fn: () => Promise<void>) => (unsaved = fn),
  };
}

async function importTwo(library: ReturnType<typeof createLibrary>) {
  await library.importFiles([bookFile('Alpha.txt', 'alpha'), bookFile('Beta.md', '# beta')]);
  const [alpha, beta] = [...library.books.value].sort((a, b) => a.title.localeCompare(b.title));
  return { alpha: alpha!, beta: beta! };
}

describe('the library controller', () => {
  it('opens books in tabs, pins them into the vault preferences and restores them', async () => {
    const { library, stored, host } = setup();
    const { alpha, beta } = await importTwo(library);
    expect(await library.openBook(alpha.id)).toBe(true);
    await library.openBook(beta.id);
    expect(library.layout.value.panes[0]?.tabs).toEqual([alpha.id, beta.id]);
    library.togglePin(beta.id);
    expect(stored['read.pinned']).toEqual([beta.id]);
    expect(library.layout.value.panes[0]?.tabs).toEqual([beta.id, alpha.id]);

    stored['read.pinned'] = [beta.id, 'note:gone', beta.id, 'folder:notes-inbox'];
    const reopened = createLibrary(host);
    reopened.restoreWorkspace();
    expect(reopened.layout.value).toMatchObject({
      panes: [{ tabs: [beta.id], active: beta.id }],
      pinned: [beta.id],
    });
  });

  it('keeps its tabs and panes in the vault, once for a burst of changes, and reopens them', async () => {
    const { library, stored, host } = setup();
    const { alpha, beta } = await importTwo(library);
    library.restoreWorkspace();
    await library.openBook(alpha.id);
    library.openNewPane();
    await library.openBook(beta.id);
    // Written after a short delay, unless a flush (a navigation, a lock) comes first.
    expect(JSON.stringify(stored['read.workspace'])).not.toContain(beta.id);
    await library.flushForLock();
    expect(stored['read.workspace']).toEqual({
      panes: [
        { tabs: [alpha.id], active: alpha.id },
        { tabs: [beta.id], active: beta.id },
      ],
      current: 1,
    });
    library.togglePin(alpha.id);
    await library.focusTab(alpha.id);
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(stored['read.workspace']).toMatchObject({ current: 0 });

    const reopened = createLibrary(host);
    reopened.restoreWorkspace();
    expect(reopened.layout.value).toMatchObject({
      panes: [
        { tabs: [alpha.id], active: alpha.id },
        { tabs: [beta.id], active: beta.id },
      ],
      current: 0,
      pinned: [alpha.id],
    });
    // A window opened on one book neither reopens nor overwrites the workspace.
    const bookWindow = createLibrary({ ...host, rememberWorkspace: false });
    bookWindow.restoreWorkspace();
    await bookWindow.openBook(beta.id);
    await bookWindow.flushForLock();
    expect(bookWindow.layout.value.panes).toEqual([{ tabs: [alpha.id, beta.id], active: beta.id }]);
    expect(stored['read.workspace']).toMatchObject({
      current: 0,
      panes: [{ tabs: [alpha.id] }, { tabs: [beta.id] }],
    });
  });

  it('keeps a book opened before the pins are restored, after the pinned tabs and focused', async () => {
    const { library, stored, host } = setup();
    const { alpha, beta } = await importTwo(library);
    stored['read.pinned'] = [beta.id];
    const early = createLibrary(host);
    await early.openBook(alpha.id);
    early.restoreWorkspace();
    expect(early.layout.value).toMatchObject({
      panes: [{ tabs: [beta.id, alpha.id], active: alpha.id }],
      pinned: [beta.id],
    });
  });

  it('toggles a bookmark and filters the Bookmarks view', async () => {
    const { library } = setup();
    const { alpha } = await importTwo(library);
    await library.toggleBookmark(alpha.id);
    expect(library.bookById(alpha.id)?.bookmarked).toBe(true);
    await library.showView('bookmarks');
    expect(library.list.value.map((b) => b.id)).toEqual([alpha.id]);
    await library.toggleBookmark(alpha.id);
    expect(library.list.value).toEqual([]);
    expect(library.alert.value).toBe('');
  });

  it('removes a book with its file and bookmark, and closes its tabs', async () => {
    const { library, backend } = setup();
    const { alpha, beta } = await importTwo(library);
    await library.toggleBookmark(alpha.id);
    await library.toggleBookmark(beta.id);
    await library.openBook(alpha.id);
    expect(library.originalFile(alpha.id)).toMatchObject({ name: 'Alpha.txt', mime: 'text/plain' });
    expect(new TextDecoder().decode(library.originalFile(alpha.id).bytes)).toBe('alpha');

    expect(await library.removeBook(alpha.id)).toBe(true);
    expect(library.books.value.map((b) => b.id)).toEqual([beta.id]);
    expect(backend.document.notebook?.attachments.map((a) => a.note)).toEqual([beta.id]);
    expect(backend.document.notebook?.bookmarks?.map((b) => b.target)).toEqual([beta.id]);
    expect(isPlaceholder(library.activeTab.value)).toBe(true);
    expect(() => library.originalFile(alpha.id)).toThrow(ORIGINAL_UNAVAILABLE);
  });

  it('keeps the view where it is while failed imports or unsaved work block the flush', async () => {
    const { library, setUnsaved } = setup();
    const { alpha } = await importTwo(library);
    await library.importFiles([bookFile('bad.txt', new Uint8Array([0xff]))]).catch(() => undefined);
    expect(await library.openBook(alpha.id)).toBe(false);
    expect(library.alert.value).toBe(MSG.pendingBlocks);
    expect(isPlaceholder(library.activeTab.value)).toBe(true);

    library.queue.clear();
    setUnsaved(() => Promise.reject(new Error('Book information is still saving.')));
    expect(await library.openBook(alpha.id)).toBe(false);
    expect(library.alert.value).toBe('Book information is still saving.');

    setUnsaved(async () => undefined);
    expect(await library.openBook(alpha.id)).toBe(true);
    expect(library.alert.value).toBe('');
    expect(library.activeTab.value).toBe(alpha.id);
  });

  it('saves reading states through the operation and waits for them before navigating', async () => {
    const { library } = setup();
    const { alpha, beta } = await importTwo(library);
    let settled = false;
    const saving = library.saveReading(
      alpha.id,
      { ...defaultReadingState(), section: 1, total: 1, offset: 0.5 },
      null,
    );
    void saving.then(() => (settled = true));
    expect(await library.openBook(beta.id)).toBe(true);
    expect(settled).toBe(true);
    expect(library.bookById(alpha.id)).toMatchObject({
      reading: { section: 1, total: 1 },
      details: { status: 'Reading', page: '1', pages: '1' },
    });
    await expect(library.saveReading(alpha.id, defaultReadingState(), null)).rejects.toThrow(
      'Your reading position changed in another window. Use the saved position or keep this draft open.',
    );
  });

  it('reports pane limits in the alert line and stores the sort', async () => {
    const { library, stored } = setup({ 'read.librarySort': 'shelf' });
    expect(library.sort.value).toBe('added');
    library.setSort('series');
    expect(stored['read.librarySort']).toBe('series');
    expect(library.openNewPane()).toBe(true);
    expect(library.openNewPane()).toBe(true);
    expect(library.openNewPane()).toBe(false);
    expect(library.alert.value).toBe('Up to three reading panes can be open.');
  });

  it('takes in a batch of books a few times a second while it imports, and exactly when it ends', async () => {
    const { library, host } = setup();
    let states = 0;
    const stopStates = host.state.subscribe(() => (states += 1));
    const lengths: number[] = [];
    const stopList = effect(() => void lengths.push(library.list.value.length));
    const names = Array.from({ length: 12 }, (_, i) => `Volume ${i + 1}`);
    const started = performance.now();
    await library.importFiles(names.map((name) => bookFile(`${name}.txt`, `${name} text`)));
    const elapsed = performance.now() - started;
    stopList();
    stopStates();
    // Every stored book was a new state, yet the list took in at most one per
    // interval (and the first change of the batch), and all of them at the end.
    expect(states).toBeGreaterThan(12);
    expect(lengths.length - 1).toBeLessThanOrEqual(2 + Math.floor(elapsed / 250));
    expect(lengths.at(-1)).toBe(12);
    expect(library.list.value.map((book) => book.title).sort()).toEqual([...names].sort());

    // With no import running, a change shows at once.
    const first = library.list.value[0]!;
    await library.toggleBookmark(first.id);
    expect(library.bookById(first.id)?.bookmarked).toBe(true);
  });

  it('keeps the rail order it has when the preferences are read again unchanged', () => {
    const order = {
      top: ['search', 'new-tab', 'files', 'bookmarks', 'recent'],
      bottom: ['theme', 'settings', 'lock'],
    };
    const { library, stored } = setup({ 'read.rail': order });
    const before = library.rail.value;
    library.applyPrefs();
    expect(library.rail.value).toBe(before);
    stored['read.rail'] = { ...order, top: ['files', 'search', 'new-tab', 'bookmarks', 'recent'] };
    library.applyPrefs();
    expect(library.rail.value.top).toEqual(['files', 'search', 'new-tab', 'bookmarks', 'recent']);
  });

  it('refuses imports and gives up waiting while the library has not opened', async () => {
    const { library, ready } = setup();
    ready.value = false;
    await expect(library.importFiles([bookFile('a.txt', 'a')])).rejects.toThrow(MSG.notReady);
  });
});
