import { describe, expect, it } from 'vitest';
import { createClock } from './clock';
import { createDispatcher, type DispatchOptions, type OpBackend } from './dispatch';
import type { VaultDocument } from './document-types';
import type { OpCall } from './engine';
import { OpError } from './errors';
import './index';
import { newDocument } from './open';
import { defaultReadingState } from './reading';
import { blobHash } from './sha1';
import { createMemoryBackend, type MemoryBackend } from './testing/memory-backend';
import type { VaultState } from './types';

const NOW = Date.UTC(2026, 11, 14, 9, 0, 0);

function setup(doc: VaultDocument = newDocument(), wrap?: (b: MemoryBackend) => OpBackend) {
  const backend = createMemoryBackend(doc);
  const calls: OpCall[] = [];
  const toasts: string[] = [];
  const published: VaultState[] = [];
  const tracked: Array<Promise<unknown>> = [];
  const inner = wrap ? wrap(backend) : backend;
  const dispatch = createDispatcher({
    backend: {
      submit(call) {
        calls.push(call);
        return inner.submit(call);
      },
    },
    clock: createClock(() => NOW),
    actor: () => ({ who: 'vantel', device: 'desk' }),
    publish: (state) => published.push(state),
    showError: (text) => toasts.push(text),
    track: (task) => {
      tracked.push(task);
      return task;
    },
  });
  return { backend, dispatch, calls, toasts, published, tracked };
}

function errorsOf(): [DispatchOptions, OpError[]] {
  const errors: OpError[] = [];
  return [{ onError: (e) => errors.push(e) }, errors];
}

const asset = (id: string, extra: Record<string, unknown> = {}) => ({
  id: 'book-' + 'a'.repeat(64),
  note: id,
  name: 'tale.txt',
  mime: 'text/plain',
  size: 5,
  data: 'aGVsbG8=',
  added: '2026-12-14T09:00:00.000Z',
  ...extra,
});

describe('dispatch', () => {
  it('refuses an unknown action without touching the backend', async () => {
    const { dispatch, calls, toasts } = setup();
    expect(await dispatch('nope.action', {})).toBeUndefined();
    expect(calls).toEqual([]);
    expect(toasts).toEqual(['Unknown action nope.action']);
  });

  it('builds the call, fills pre-allocated ids, publishes and tracks the task', async () => {
    const { dispatch, calls, published, tracked, backend } = setup();
    const [options, errors] = errorsOf();
    // A bare pre-allocated id is not an item id: item.create refuses it, as documented.
    expect(
      await dispatch(
        'item.create',
        { title: 'X', facets: { body: { folder: 'folder:notes-inbox' } } },
        options,
      ),
    ).toBeUndefined();
    expect(errors.map((e) => e.message)).toEqual(['Bad id']);
    expect(calls[0]!.args.id).toMatch(/^[0-9a-z]{26}$/);
    expect(calls[0]).toMatchObject({
      op: 'item.create',
      at: '2026-12-14T10:00:00',
      actor: { who: 'vantel', device: 'desk' },
    });
    const result = await dispatch('item.create', {
      id: 'note:x',
      title: 'X',
      facets: { body: { folder: 'folder:notes-inbox' } },
    });
    expect(result?.txId).toBe(calls[1]!.opId);
    expect(published).toEqual([backend.state]);
    expect(tracked).toHaveLength(2);
    expect(backend.document.recs.at(-1)).toMatchObject({ id: 'note:x', createdBy: 'vantel@desk' });
    expect(backend.document.meta).toMatchObject({ rev: 1, writes: 1 });
    expect(backend.document.activity).toHaveLength(1);
  });

  it('turns a thrown backend failure into an OpError and shows it', async () => {
    const { dispatch, toasts } = setup(newDocument(), () => ({
      submit: () => Promise.reject(new Error('disk on fire')),
    }));
    expect(await dispatch('delete', { id: 'note:x' })).toBeUndefined();
    expect(toasts).toEqual(['disk on fire']);
  });

  it('reports a failed code load without submitting', async () => {
    const failures: unknown[] = [];
    const backend = createMemoryBackend(newDocument());
    const dispatch = createDispatcher({
      backend,
      clock: createClock(() => NOW),
      actor: () => ({ who: 'vantel' }),
      publish: () => undefined,
      showError: () => undefined,
      loadOperations: () => Promise.reject(new Error('chunk')),
      onLoadFailed: (e) => failures.push(e),
    });
    expect(await dispatch('delete', { id: 'x' })).toBeUndefined();
    expect(failures).toHaveLength(1);
    expect(backend.commits).toBe(0);
  });
});

describe('backend submit steps', () => {
  it('refuses a stale body base with the conflict message and keeps the body', async () => {
    const { dispatch, backend } = setup();
    await dispatch('item.create', {
      id: 'note:x',
      title: 'X',
      facets: { body: { folder: 'folder:notes-inbox' } },
      body: 'one',
    });
    const [options, errors] = errorsOf();
    await dispatch('body.set', { id: 'note:x', body: 'two', base: blobHash('zero') }, options);
    expect(errors.map((e) => [e.code, e.message])).toEqual([
      ['conflict', 'This note changed while you were editing. Your draft is still available.'],
    ]);
    await dispatch('body.set', { id: 'note:x', body: 'two', base: blobHash('one') }, options);
    expect(backend.state.bodies.get('note:x')).toBe('two');
  });

  it('commits nothing for a call without changes, except notebook operations', async () => {
    const { dispatch, backend } = setup();
    await dispatch('item.create', {
      id: 'note:x',
      title: 'X',
      facets: { body: { folder: 'folder:notes-inbox' } },
      body: 'one',
    });
    await dispatch('body.set', { id: 'note:x', body: 'one' });
    expect([backend.commits, backend.state.rev]).toEqual([1, 1]);
    await dispatch('kavra.bookmark.change', {
      op: 'put',
      bookmark: { id: 'b1', parent: null, label: '', kind: 'note', target: 'note:x' },
    });
    expect([backend.commits, backend.state.rev]).toEqual([2, 1]);
    expect(backend.document.notebook?.bookmarks).toHaveLength(1);
  });

  it('refuses at commit a body the document cannot hold, keeping the previous text', async () => {
    const { dispatch, backend } = setup();
    await dispatch('item.create', {
      id: 'note:x',
      title: 'X',
      facets: { body: { folder: 'folder:notes-inbox' } },
      body: 'one',
    });
    const before = backend.state;
    const [options, errors] = errorsOf();
    await dispatch('body.set', { id: 'note:x', body: 'x'.repeat(600_000) }, options);
    expect(errors.map((e) => e.message)).toEqual(['Invalid body']);
    expect(backend.state).toBe(before);
    expect(backend.document.bodies).toEqual([['note:x', 'one']]);
  });

  it('answers Vault is locked once closed', async () => {
    const { dispatch, backend } = setup();
    backend.close();
    const [options, errors] = errorsOf();
    await dispatch('delete', { id: 'person:me' }, options);
    expect(errors.map((e) => [e.code, e.message])).toEqual([['locked', 'Vault is locked']]);
  });
});

describe('books through the backend', () => {
  async function imported() {
    const s = setup();
    const details = { source: 'tale.txt' };
    const result = await s.dispatch('kavra.book.import', {
      id: 'note:b',
      title: 'Tale',
      body: 'hello',
      details,
      asset: asset('note:b'),
    });
    expect(result).toBeDefined();
    return s;
  }

  it('imports a book with its file and refuses the same file again', async () => {
    const { dispatch, backend } = await imported();
    expect(backend.document.notebook?.attachments.map((a) => a.note)).toEqual(['note:b']);
    expect(backend.state.bodies.get('note:b')).toBe('hello');
    const [options, errors] = errorsOf();
    await dispatch(
      'kavra.book.import',
      { id: 'note:c', title: 'Again', body: '', details: {}, asset: asset('note:c') },
      options,
    );
    await dispatch(
      'kavra.book.import',
      { id: 'note:d', title: 'Bad', body: '', details: {}, asset: asset('note:x', { id: 'book-2' }) },
      options,
    );
    await dispatch(
      'kavra.book.import',
      { id: 'note:e', title: 'Bad', body: '', details: {}, asset: asset('note:e', { size: 6 }) },
      options,
    );
    expect(errors.map((e) => e.message)).toEqual([
      'This book is already in your library',
      'Book file must belong to its library record',
      'Invalid attachment (maximum 8 MiB per file)',
    ]);
    expect(backend.state.recs.has('note:c')).toBe(false);
  });

  it('saves reading states against their base and refuses a stale one', async () => {
    const { dispatch, backend } = await imported();
    const state = { ...defaultReadingState(), total: 4, section: 2 };
    await dispatch('kavra.reader.update', { id: 'note:b', state, base: null });
    expect(backend.document.notebook?.reading?.['note:b']).toEqual(state);
    const [options, errors] = errorsOf();
    await dispatch(
      'kavra.reader.update',
      { id: 'note:b', state: { ...state, section: 3 }, base: null },
      options,
    );
    expect(errors.map((e) => e.message)).toEqual([
      'Your reading position changed in another window. Use the saved position or keep this draft open.',
    ]);
    await dispatch('kavra.reader.update', {
      id: 'note:b',
      state: { ...state, section: 3 },
      base: JSON.stringify(state),
    });
    expect(backend.document.notebook?.reading?.['note:b']?.section).toBe(3);
  });

  it('removes a book with its file, reading state and bookmarks, leaving other books’ bookmarks', async () => {
    const { dispatch, backend } = await imported();
    await dispatch('item.create', {
      id: 'note:o',
      title: 'Other',
      facets: { body: { folder: 'folder:notes-inbox' } },
    });
    await dispatch('kavra.reader.update', { id: 'note:b', state: defaultReadingState(), base: null });
    for (const [id, target] of [
      ['b1', 'note:b'],
      ['b2', 'note:o'],
    ]) {
      await dispatch('kavra.bookmark.change', {
        op: 'put',
        bookmark: { id, parent: null, label: '', kind: 'note', target },
      });
    }
    await dispatch('kavra.book.remove', { id: 'note:b' });
    const nb = backend.document.notebook!;
    expect([nb.attachments, nb.reading, nb.bookmarks?.map((b) => b.id)]).toEqual([[], {}, ['b2']]);
    expect(backend.state.recs.has('note:b')).toBe(false);
    const [options, errors] = errorsOf();
    await dispatch('kavra.book.remove', { id: 'note:b' }, options);
    expect(errors.map((e) => e.message)).toEqual(['Book not found']);
  });
});
