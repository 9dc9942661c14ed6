import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  createClock,
  createDispatcher,
  defaultReadingState,
  detailsOf,
  newDocument,
  type ReadingState,
} from '../records';
import { createMemoryBackend, type MemoryBackend } from '../records/testing/memory-backend';
import { SaveLoop } from './save-loop';
import { dispatchSave, registerReadingWork, recoveryText, type UnsavedWork } from './unsaved';

const CONFLICT =
  'Your reading position changed in another window. Use the saved position or keep this draft open.';

async function library() {
  const backend = createMemoryBackend(newDocument());
  const dispatch = createDispatcher({
    backend,
    clock: createClock(() => Date.UTC(2026, 11, 14, 9)),
    actor: () => ({ who: 'vantel', device: 'desk' }),
    publish: () => undefined,
    showError: (text) => {
      throw new Error(`unexpected toast: ${text}`);
    },
  });
  await dispatch('kavra.book.import', {
    id: 'note:b',
    title: 'Tale',
    body: 'hello',
    details: { source: 'tale.txt' },
    asset: {
      id: 'book-' + 'a'.repeat(64),
      note: 'note:b',
      name: 'tale.txt',
      mime: 'text/plain',
      size: 5,
      data: 'aGVsbG8=',
      added: '2026-12-14T09:00:00.000Z',
    },
  });
  return { backend, save: dispatchSave(dispatch) };
}

const stored = (backend: MemoryBackend) => backend.document.notebook?.reading?.['note:b'];
const detailsIn = (backend: MemoryBackend) => detailsOf(backend.state.recs.get('note:b')?.body?.properties);

/** One window's view of the book: its working state and save loop. */
function view(save: ReturnType<typeof dispatchSave>, backend: MemoryBackend) {
  const found = stored(backend);
  let state: ReadingState = found ? structuredClone(found) : { ...defaultReadingState(), total: 10 };
  const loop = new SaveLoop({
    bookId: 'note:b',
    save,
    current: () => state,
    base: found ? JSON.stringify(found) : null,
  });
  return {
    loop,
    get state() {
      return state;
    },
    move(patch: Partial<ReadingState>) {
      state = { ...state, ...patch };
      loop.changed();
    },
  };
}

describe('save loop', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('saves 700 ms after the last change, with the footer following along', async () => {
    const { backend, save } = await library();
    const a = view(save, backend);
    expect(a.loop.footer.value).toBe('Your reading stays on this device');
    a.move({ section: 2 });
    await vi.advanceTimersByTimeAsync(500);
    a.move({ section: 3 });
    expect(a.loop.footer.value).toBe('Changes waiting to save');
    await vi.advanceTimersByTimeAsync(699);
    expect(stored(backend)).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    await a.loop.settled();
    expect(stored(backend)?.section).toBe(3);
    expect(a.loop.currentBase).toBe(JSON.stringify(stored(backend)));
    expect(a.loop.status.value).toBe('saved');
    expect(detailsIn(backend)).toMatchObject({ page: '3', pages: '10', status: 'Reading' });
  });

  it('keeps the state unsaved when it changed while a save was in flight, and saves again', async () => {
    const { backend, save } = await library();
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const slow: typeof save = async (...args) => {
      await gate;
      return save(...args);
    };
    const a = view(slow, backend);
    a.move({ section: 2 });
    const first = a.loop.run();
    expect(a.loop.footer.value).toBe('Saving your place…');
    a.move({ section: 10, offset: 0.98 });
    release();
    await first;
    expect(stored(backend)).toMatchObject({ section: 10, offset: 0.98 });
    expect(a.loop.dirty.value).toBe(false);
    expect(detailsIn(backend).status).toBe('Finished');
  });

  it('refuses to overwrite another window’s save until the stored state is adopted', async () => {
    const { backend, save } = await library();
    const first = view(save, backend);
    first.move({ section: 2 });
    await first.loop.run();
    const a = view(save, backend);
    const b = view(save, backend);
    b.move({ section: 7 });
    await b.loop.run();

    a.move({ section: 4 });
    await expect(a.loop.run()).rejects.toThrow(CONFLICT);
    expect(a.loop.error.value).toBe(`${CONFLICT} Your reading changes are still here.`);
    expect(a.loop.status.value).toBe('failed');
    // Retry sends the same base and is refused again.
    await expect(a.loop.run()).rejects.toThrow(CONFLICT);
    expect(stored(backend)?.section).toBe(7);

    const adopted = await a.loop.discard(() => stored(backend));
    expect(adopted?.section).toBe(7);
    expect([a.loop.error.value, a.loop.dirty.value]).toEqual(['', false]);
    a.move({ ...structuredClone(adopted!), section: 5 });
    await a.loop.run();
    expect(stored(backend)?.section).toBe(5);
  });

  it('reports an invalid state without sending it', async () => {
    const { backend, save } = await library();
    const a = view(save, backend);
    a.move({ offset: 1.5 });
    await expect(a.loop.run()).rejects.toThrow('Invalid reading position');
    expect(a.loop.error.value).toBe('Invalid reading position Your reading changes are still here.');
    expect(stored(backend)).toBeUndefined();
  });
});

describe('unsaved-work entry', () => {
  it('stays listed after close while dirty and leaves once the work is saved', async () => {
    const { backend, save } = await library();
    const a = view(save, backend);
    const listed = new Set<UnsavedWork>();
    const work = registerReadingWork({
      title: 'Tale',
      file: 'tale.txt',
      loop: a.loop,
      state: () => a.state,
      discard: async () => undefined,
      registry: { add: (e) => listed.add(e), remove: (e) => listed.delete(e) },
    });
    expect(work.entry.title).toBe('Reading: Tale');
    a.move({ section: 6 });
    a.loop.stopTimer();
    work.close();
    expect([listed.size, work.entry.dirty.value, work.entry.closed.value]).toEqual([1, true, true]);
    await work.entry.save();
    expect(listed.size).toBe(0);
    expect(stored(backend)?.section).toBe(6);
    expect(JSON.parse(recoveryText('Tale', 'tale.txt', a.state))).toEqual({
      version: 1,
      book: 'Tale',
      file: 'tale.txt',
      state: a.state,
    });
  });
});
