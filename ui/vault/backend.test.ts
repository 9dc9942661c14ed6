// @vitest-environment happy-dom
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  blobHash,
  defaultReadingState,
  newDocument,
  OpError,
  type OpCall,
  type SubmitAnswer,
  type VaultDocument,
} from '../records';
import { createVaultAccess, type VaultAccess } from './access';
import { createEncryptedBackend } from './backend';
import { VaultSession } from './session';
import { vaultApi } from './session-api';
import type { SessionEnvironment } from './session-types';
import { compareAndSwapWrite, openVaultDatabase, readCurrent } from './storage';
import { pageParts } from './testing/session-env';

const CONFLICT = 'Another window changed this vault. Lock and unlock to reload it.';
const inbox = { folder: 'folder:notes-inbox' };

let sequence = 0;
function call(op: string, args: Record<string, unknown>): OpCall {
  sequence++;
  return {
    opId: `op${String(sequence).padStart(24, '0')}`,
    op,
    args,
    at: '2026-12-14T09:00:00',
    actor: { who: 'vantel', device: 'mac' },
  };
}

function createNote(id: string, title: string): OpCall {
  return call('item.create', { id, title, facets: { body: inbox } });
}

/** A window on its own: no window session, so no lock and no reload. */
const solo: VaultAccess<VaultDocument> = createVaultAccess<VaultDocument>({
  loadStored: async () => undefined,
  windows: () => null,
});

const ok = async () => undefined;
const fail = (message: string) => async () => Promise.reject(new Error(message));

function applied(answer: SubmitAnswer) {
  if (answer.status !== 'applied') throw new Error(`rejected: ${answer.error.message}`);
  return answer;
}

function rejected(answer: SubmitAnswer) {
  if (answer.status !== 'rejected') throw new Error('applied');
  return answer.error;
}

describe('queue and commits', () => {
  it('runs submissions one at a time in arrival order and saves each commit', async () => {
    const saved: VaultDocument[] = [];
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const save = vi.fn(async (doc: VaultDocument) => {
      if (saved.length === 0) await gate;
      saved.push(doc);
    });
    const vault = createEncryptedBackend({ document: newDocument(), save, onChange: () => {}, access: solo });

    const first = vault.backend.submit(createNote('note:a', 'Alpha'));
    const second = vault.backend.submit(call('body.set', { id: 'note:a', body: 'second text' }));
    await Promise.resolve();
    expect(save).toHaveBeenCalledTimes(1);
    release();
    const [one, two] = await Promise.all([first, second]);
    expect(applied(one).state.rev).toBe(1);
    expect(applied(two).state.bodies.get('note:a')).toBe('second text');
    expect(saved.map((doc) => doc.meta)).toMatchObject([
      { rev: 1, writes: 1 },
      { rev: 2, writes: 2 },
    ]);
    expect(vault.snapshot().bodies).toEqual([['note:a', 'second text']]);
    expect(vault.backend.loadBody('note:a')).toBe('second text');
    expect(vault.backend.activity('note:a').map((entry) => entry.verb)).toEqual(['edited', 'created']);
  });

  it('does not save an operation that changed nothing', async () => {
    const save = vi.fn(async () => undefined);
    const vault = createEncryptedBackend({ document: newDocument(), save, onChange: () => {}, access: solo });
    await vault.backend.submit(createNote('note:a', 'Alpha'));
    await vault.backend.submit(call('body.set', { id: 'note:a', body: vault.backend.loadBody('note:a') }));
    expect(save).toHaveBeenCalledTimes(1);
  });
});

describe('stored book files', () => {
  const asset = (note: string, letter: string) => ({
    id: 'book-' + letter.repeat(64),
    note,
    name: 'tale.txt',
    mime: 'text/plain',
    size: 5,
    data: 'aGVsbG8=',
    added: '2026-12-14T09:00:00.000Z',
  });
  const importBook = (id: string, letter: string) =>
    call('kavra.book.import', { id, title: id, body: 'hello', details: {}, asset: asset(id, letter) });

  it('hands every save the same file objects, so the save worker can keep what it already holds', async () => {
    // A vault opened with one book already in it: its file object must survive
    // the backend's own copy of the document.
    const first = createEncryptedBackend({
      document: newDocument(),
      save: ok,
      onChange: () => {},
      access: solo,
    });
    applied(await first.backend.submit(importBook('note:a', 'a')));
    const opened = first.snapshot();
    const original = opened.notebook!.attachments[0]!;

    const saved: VaultDocument[] = [];
    const vault = createEncryptedBackend({
      document: opened,
      save: async (doc) => void saved.push(doc),
      onChange: () => {},
      access: solo,
    });
    const state = { ...defaultReadingState(), total: 4, section: 2 };
    applied(await vault.backend.submit(call('kavra.reader.update', { id: 'note:a', state, base: null })));
    applied(await vault.backend.submit(importBook('note:b', 'b')));
    await vault.savePrefs({ theme: 'dark' });
    await vault.adapter.setMeta({ lastTagColor: 2 });

    expect(saved).toHaveLength(4);
    for (const doc of saved) expect(doc.notebook!.attachments[0]).toBe(original);
    for (const doc of saved.slice(2))
      expect(doc.notebook!.attachments[1]).toBe(saved[1]!.notebook!.attachments[1]);
    expect(saved[0]!.notebook!.reading?.['note:a']).toMatchObject({ section: 2 });
    // The copy is still the backend's own: editing what was handed in changes nothing held.
    opened.prefs['theme'] = 'changed outside';
    opened.notebook!.attachments.length = 0;
    expect(vault.prefs()).toEqual({ theme: 'dark' });
    expect(vault.snapshot().notebook!.attachments.map((a) => a.note)).toEqual(['note:a', 'note:b']);
  });
});

describe('rejections', () => {
  it.each([
    [
      'an operation refusal as it is',
      ok,
      call('delete', { id: 'note:none' }),
      'not-found',
      'Record not found',
    ],
    ['a storage failure with its message', fail(CONFLICT), createNote('note:a', 'A'), 'invalid', CONFLICT],
    ['a failure without a message', fail(''), createNote('note:a', 'A'), 'invalid', 'Could not save'],
    ['an unknown operation', ok, call('nothing.here', {}), 'invalid', 'Unknown op nothing.here'],
  ])('answers %s, leaving the held vault as it was', async (_name, save, submitted, code, message) => {
    const vault = createEncryptedBackend({ document: newDocument(), save, onChange: () => {}, access: solo });
    const before = vault.snapshot();
    const error = rejected(await vault.backend.submit(submitted));
    expect([error.name, error.code, error.message]).toEqual(['OpError', code, message]);
    expect(vault.snapshot()).toEqual(before);
    expect((await vault.backend.init()).state.rev).toBe(0);
  });

  it('refuses a body edit that started from another version of the text', async () => {
    const vault = createEncryptedBackend({
      document: newDocument(),
      save: async () => undefined,
      onChange: () => {},
      access: solo,
    });
    await vault.backend.submit(createNote('note:a', 'Alpha'));
    const stale = blobHash('an older text');
    const error = rejected(
      await vault.backend.submit(call('body.set', { id: 'note:a', body: 'mine', base: stale })),
    );
    expect(error.code).toBe('conflict');
    expect(error.message).toBe('This note changed while you were editing. Your draft is still available.');
    const fresh = blobHash(vault.backend.loadBody('note:a'));
    applied(await vault.backend.submit(call('body.set', { id: 'note:a', body: 'mine', base: fresh })));
  });

  it('refuses everything once closed', async () => {
    const vault = createEncryptedBackend({
      document: newDocument(),
      save: async () => undefined,
      onChange: () => {},
      access: solo,
    });
    vault.close();
    const error = rejected(await vault.backend.submit(createNote('note:a', 'A')));
    expect([error.code, error.message]).toEqual(['locked', 'Vault is locked']);
    await expect(vault.refresh()).rejects.toThrow('Vault is locked');
    await expect(vault.savePrefs({ theme: 'dark' })).rejects.toThrow('Vault is locked');
  });
});

describe('shared windows', () => {
  /** A window in a window session whose stored vault another window rewrites. */
  function sharedAccess() {
    let stored: VaultDocument | undefined;
    const changed = vi.fn();
    let locked = 0;
    const access: VaultAccess<VaultDocument> = {
      enabled: true,
      run: <T>(task: () => Promise<T>) => {
        locked++;
        return task();
      },
      load: async () => {
        const doc = stored;
        stored = undefined;
        return doc;
      },
      changed,
    };
    return {
      access,
      changed,
      locks: () => locked,
      storeFromElsewhere: (doc: VaultDocument) => (stored = structuredClone(doc)),
    };
  }

  it('merges preference keys changed in two windows', async () => {
    const shared = sharedAccess();
    const saved: VaultDocument[] = [];
    const vault = createEncryptedBackend({
      document: { ...newDocument(), prefs: { theme: 'light' } },
      save: async (doc) => void saved.push(doc),
      onChange: () => {},
      access: shared.access,
    });
    shared.storeFromElsewhere({ ...newDocument(), prefs: { theme: 'light', 'read.librarySort': 'title' } });
    await vault.savePrefs({ theme: 'dark' }, { theme: 'light' });
    expect(saved.at(-1)?.prefs).toEqual({ theme: 'dark', 'read.librarySort': 'title' });
    expect(shared.changed).toHaveBeenCalledTimes(1);
    expect(shared.locks()).toBe(1);

    await vault.savePrefs({ theme: 'dark' }, { theme: 'dark', 'read.librarySort': 'title' });
    expect(saved.at(-1)?.prefs).toEqual({ theme: 'dark' });
  });

  it('writes the whole preference object when on its own', async () => {
    const saved: VaultDocument[] = [];
    const vault = createEncryptedBackend({
      document: { ...newDocument(), prefs: { theme: 'light', kept: 1 } },
      save: async (doc) => void saved.push(doc),
      onChange: () => {},
      access: solo,
    });
    await vault.savePrefs({ theme: 'dark' }, { theme: 'dark' });
    expect(saved.at(-1)?.prefs).toEqual({ theme: 'dark' });
  });

  it('runs against the reloaded vault and tells listeners only when records or bodies moved', async () => {
    const shared = sharedAccess();
    const changes: boolean[] = [];
    const vault = createEncryptedBackend({
      document: newDocument(),
      save: async () => undefined,
      onChange: (_doc, fromStorage) => changes.push(fromStorage),
      access: shared.access,
    });
    const notices: number[] = [];
    vault.backend.onRemote((notice) => notices.push(notice.state.rev));

    shared.storeFromElsewhere({ ...newDocument(), prefs: { theme: 'dark' } });
    await vault.refresh();
    expect(changes).toEqual([true]);
    expect(notices).toEqual([]);

    const other = createEncryptedBackend({
      document: newDocument(),
      save: async () => undefined,
      onChange: () => {},
      access: solo,
    });
    await other.backend.submit(createNote('note:b', 'From the other window'));
    shared.storeFromElsewhere(other.snapshot());
    const answer = applied(
      await vault.backend.submit(call('body.set', { id: 'note:b', body: 'edited here' })),
    );
    expect(notices).toEqual([1]);
    expect(answer.state.rev).toBe(2);
    expect(answer.state.recs.has('note:b')).toBe(true);
  });
});

describe('over the session and storage', () => {
  let session: VaultSession;

  beforeEach(async () => {
    globalThis.indexedDB = new IDBFactory();
    const env: SessionEnvironment = {
      window,
      now: () => Date.now(),
      setInterval: () => 0,
      clearInterval: () => undefined,
      reload: () => undefined,
      randomBytes: (n) => crypto.getRandomValues(new Uint8Array(n)),
      host: () => undefined,
      requestPersistence: async () => true,
      isApple: false,
      ...pageParts(),
    };
    session = new VaultSession(vaultApi({ worker: null }), env);
    await session.start();
  });
  afterEach(() => session.dispose());

  it('refuses the next save after a write outside the window and keeps both copies intact', async () => {
    const vault = createEncryptedBackend({
      document: session.document.value,
      save: session.save,
      onChange: () => {},
      access: createVaultAccess(session),
    });
    applied(await vault.backend.submit(createNote('note:a', 'Kept in memory')));

    const db = await openVaultDatabase('read');
    const mine = await readCurrent(db);
    const outside = `${mine} `;
    await compareAndSwapWrite(db, mine, outside, null);

    const error = rejected(await vault.backend.submit(call('body.set', { id: 'note:a', body: 'my draft' })));
    expect(error.message).toBe(CONFLICT);
    expect(await readCurrent(db)).toBe(outside);
    db.close();
    expect(vault.backend.loadBody('note:a')).toBe('# Kept in memory\n\n');
    expect(vault.snapshot().recs.some((rec) => rec.id === 'note:a')).toBe(true);
  });

  it("refuses a document that breaks the vault rules with the check's own error, writing nothing", async () => {
    const vault = createEncryptedBackend({
      document: session.document.value,
      save: session.save,
      onChange: () => {},
      access: createVaultAccess(session),
    });
    applied(await vault.backend.submit(createNote('note:a', 'Kept')));
    const db = await openVaultDatabase('read');
    const stored = await readCurrent(db);
    const before = vault.snapshot();

    const refusal = await vault.adapter.setMeta({ schemaVersion: 3 }).then(
      () => null,
      (error: unknown) => error,
    );
    expect(refusal).toBeInstanceOf(OpError);
    expect([(refusal as OpError).code, (refusal as OpError).message]).toEqual([
      'invalid',
      'Invalid QX vault',
    ]);
    expect(await readCurrent(db)).toBe(stored);
    db.close();
    expect(vault.snapshot()).toEqual(before);
    // The next good save goes through against the untouched stored copy.
    applied(await vault.backend.submit(call('body.set', { id: 'note:a', body: 'after' })));
  });
});
