// @vitest-environment jsdom
// Import through the real converter, dispatcher, operations and vault document,
// then read the library back out of the resulting state and notebook.
import { describe, expect, it } from 'vitest';
import { createClock, createDispatcher, newDocument, type Dispatch, type Notebook } from '../records';
import { createMemoryBackend } from '../records/testing/memory-backend';
import { convertBook } from '../formats';
import { ImportQueue } from './import/import-queue';
import { MSG } from '../formats/messages';
import { bookFile } from './import/testing';
import { strictDispatch } from './dispatching';
import { libraryList } from './listing';
import { NO_FILTERS } from './model';
import { isActiveBook, libraryBooks } from './source';
import { bylineText, formatBadge, rowPositionText } from './texts';

function workspace() {
  const backend = createMemoryBackend(newDocument());
  const errors: string[] = [];
  const dispatch: Dispatch = createDispatcher({
    backend,
    clock: createClock(() => Date.UTC(2026, 11, 1, 9, 0, 0)),
    actor: () => ({ who: 'vantel', device: 'test' }),
    publish: () => undefined,
    showError: (message) => errors.push(message),
  });
  const notebook = (): Notebook | undefined => backend.document.notebook;
  const queue = new ImportQueue({
    ready: () => true,
    setImportFolder: () => undefined,
    attachments: () => notebook()?.attachments ?? [],
    dispatch: strictDispatch(dispatch, MSG.couldNotImport),
    convertBook,
  });
  return { backend, dispatch, queue, notebook, errors };
}

describe('imported books in the library', () => {
  it('lists what was imported, with details and file, and stores a duplicate once', async () => {
    const { backend, queue, notebook, errors } = workspace();
    const text = 'It was a dark and stormy night.\n\nThe rain fell.';
    const summary = await queue.importFiles([
      bookFile('Stormy Night.txt', text),
      bookFile('notes.md', '# Shopping\n\n- tea'),
      bookFile('copy.txt', text),
    ]);
    expect(summary.status).toBe('2 books imported · 1 already in your library.');
    expect(errors).toEqual([]);

    const books = libraryBooks(backend.state, notebook());
    expect(books).toHaveLength(2);
    expect(libraryBooks(backend.state, notebook())).toBe(books);
    const [first, second] = libraryList(books, NO_FILTERS, 'title');
    expect(first).toMatchObject({
      title: 'notes',
      format: 'md',
      details: { status: 'To read', pages: '1', source: 'notes.md' },
      file: { name: 'notes.md', mime: 'text/markdown' },
      reading: null,
      bookmarked: false,
    });
    expect(backend.state.bodies.get(first!.id)).toContain('Shopping');
    expect(second?.title).toBe('Stormy Night');
    expect(backend.state.bodies.get(second!.id)).toBe('It was a dark and stormy night.The rain fell.');
    expect([formatBadge(second!), bylineText(second!), rowPositionText(second!)]).toEqual([
      'TXT',
      'Stormy Night.txt',
      '',
    ]);
    expect(isActiveBook(backend.state, second!.id)).toBe(true);
    expect(isActiveBook(backend.state, 'folder:notes-inbox')).toBe(false);
  });

  it('shows the operation refusal and keeps the file listed as failed', async () => {
    const { queue, backend } = workspace();
    await expect(queue.importFiles([bookFile('   .txt', 'blank title')])).rejects.toThrow(
      '1 book could not be imported. The other books in this batch were processed.',
    );
    expect(queue.view.value.failed[0]?.message).toBe('Add a title of up to 200 characters');
    expect(libraryBooks(backend.state, backend.document.notebook)).toHaveLength(0);
  });

  it('reports a file the converter refuses with its mapped sentence', async () => {
    const { queue } = workspace();
    await expect(
      queue.importFiles([bookFile('latin1.txt', new Uint8Array([0x63, 0x61, 0x66, 0xe9]))]),
    ).rejects.toThrow();
    expect(queue.view.value.failed[0]?.message).toBe(MSG.encoding);
  });
});
