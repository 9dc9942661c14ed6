import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openVault, parseEnvelope } from './cipher';
import { defaultReadingState, newDocument } from '../records';
import {
  compareAndSwapWrite,
  openVaultDatabaseNamed,
  readCurrent,
  readDeviceAccess,
  STORAGE_MESSAGES,
} from './storage';
import { createVaultWriter } from './vault-writer';
import { deleteDatabase, randomBase64 } from './testing/vaults';

const KIND = 'read';
// A database of its own keeps this suite apart from the app's vault.
const DATABASE = 'kavra-read-writer-test-v1';
const SALT = 'AAECAwQFBgcICQoLDA0ODw==';
const MiB = 1024 * 1024;

interface Doc {
  version: number;
  notebook: { attachments: Array<Record<string, unknown>>; reading: object; [list: string]: unknown };
}
const seed = newDocument();

const attachments = Array.from({ length: 4 }, (_, i) => ({
  id: `book-${i}`,
  note: `note:${i}`,
  name: `book-${i}.pdf`,
  mime: 'application/pdf',
  size: 8 * MiB,
  data: randomBase64(8 * MiB),
  added: '2026-12-14T06:00:00Z',
}));
const stateAt = (offset: number) => ({ 'note:0': { ...defaultReadingState(), offset } });
const docAt = (offset: number): Doc => ({
  ...seed,
  notebook: { attachments, history: [], templates: [], views: [], reading: stateAt(offset) },
});

async function opened(db: IDBDatabase, key: CryptoKey): Promise<Doc> {
  return (await openVault(parseEnvelope((await readCurrent(db))!, KIND), key)) as Doc;
}

function sameBooks(doc: Doc): boolean {
  return (
    doc.notebook.attachments.length === attachments.length &&
    doc.notebook.attachments.every(
      (entry, i) => entry.data === attachments[i]!.data && entry.id === attachments[i]!.id,
    )
  );
}

let key: CryptoKey;
beforeAll(async () => {
  await deleteDatabase(DATABASE);
  key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
});
afterAll(() => deleteDatabase(DATABASE));

describe('vault writer in the browser', () => {
  it('seals and stores 32 MiB of books in a worker, and the vault reopens after a reload', async () => {
    let db = await openVaultDatabaseNamed(DATABASE);
    let writer = createVaultWriter({ kind: KIND, db });
    expect(writer.mode).toBe('worker');
    const first = await writer.save({ document: docAt(0), key, salt: SALT, expected: null });
    expect(await readCurrent(db)).toBe(first);

    // A reading-position save, watched for main-thread tasks. The budget is the
    // benchmark's business; this records what the engine did.
    const tasks: number[] = [];
    const observer = new PerformanceObserver((list) =>
      list.getEntries().forEach((e) => tasks.push(e.duration)),
    );
    observer.observe({ type: 'longtask' });
    const started = performance.now();
    const second = await writer.save({ document: docAt(0.25), key, salt: SALT, expected: first });
    const elapsed = performance.now() - started;
    await new Promise((resolve) => setTimeout(resolve, 50));
    observer.disconnect();
    console.info(
      `32 MiB save: ${elapsed.toFixed(0)} ms, main-thread long tasks: ${tasks.map((t) => t.toFixed(0)).join(', ') || 'none'}`,
    );
    expect(second).not.toBe(first);

    // As after a lock: a new connection, a new worker, the stored text as the
    // only thing this window knows.
    writer.close();
    db.close();
    db = await openVaultDatabaseNamed(DATABASE);
    const reloaded = await opened(db, key);
    expect(reloaded.notebook.reading).toEqual(stateAt(0.25));
    expect(sameBooks(reloaded)).toBe(true);
    writer = createVaultWriter({ kind: KIND, db });
    const stored = (await readCurrent(db))!;
    const third = await writer.save({ document: docAt(0.5), key, salt: SALT, expected: stored });
    expect(await readCurrent(db)).toBe(third);
    const reopened = await opened(db, key);
    expect(reopened.notebook.reading).toEqual(stateAt(0.5));
    expect(sameBooks(reopened)).toBe(true);
    writer.close();
    db.close();
  }, 180_000);

  it('refuses a library save against a text another window replaced, even with its write already queued', async () => {
    const db = await openVaultDatabaseNamed(DATABASE);
    const writer = createVaultWriter({ kind: KIND, db });
    const mine = (await readCurrent(db))!;
    // A write may go to the engine before the stored text is compared; the
    // abort must take it back.
    await compareAndSwapWrite(db, mine, `${mine} `);
    // A text given ready goes out with the read itself.
    await expect(compareAndSwapWrite(db, mine, 'never stored')).rejects.toMatchObject({ conflict: true });
    expect(await readCurrent(db)).toBe(`${mine} `);
    await expect(
      writer.save({ document: docAt(0.6), key, salt: SALT, expected: mine }),
    ).rejects.toMatchObject({
      message: STORAGE_MESSAGES.conflict,
      conflict: true,
    });
    expect(await readCurrent(db)).toBe(`${mine} `);
    await compareAndSwapWrite(db, `${mine} `, mine);
    writer.close();
    db.close();
  }, 120_000);

  it('reports a conflict from the worker and keeps the other window’s vault', async () => {
    const db = await openVaultDatabaseNamed(DATABASE);
    // Every save goes to the worker, however small.
    const writer = createVaultWriter({ kind: KIND, db, smallSaveChars: 0 });
    const small = { ...seed, prefs: { theme: 'dark' } };
    const mine = await writer.save({ document: small, key, salt: SALT, expected: await readCurrent(db) });
    await compareAndSwapWrite(db, mine, 'written elsewhere');
    await expect(writer.save({ document: small, key, salt: SALT, expected: mine })).rejects.toMatchObject({
      name: 'VaultStorageError',
      message: STORAGE_MESSAGES.conflict,
      conflict: true,
    });
    expect(await readCurrent(db)).toBe('written elsewhere');
    // Device access travels with the write, and the stored key still works.
    const withAccess = await writer.save({
      document: small,
      key,
      salt: SALT,
      expected: 'written elsewhere',
      deviceAccess: { key, salt: SALT },
    });
    const access = await readDeviceAccess(db);
    expect(access?.salt).toBe(SALT);
    expect(await opened(db, access!.key)).toMatchObject({ prefs: { theme: 'dark' } });
    const withoutAccess = await writer.save({
      document: small,
      key,
      salt: SALT,
      expected: withAccess,
      deviceAccess: null,
    });
    expect(await readDeviceAccess(db)).toBeNull();
    expect(await readCurrent(db)).toBe(withoutAccess);
    // The document check runs in the worker; its refusal arrives as the record layer's error.
    await expect(
      writer.save({ document: { ...seed, version: 9 }, key, salt: SALT, expected: withoutAccess }),
    ).rejects.toMatchObject({ name: 'OpError', code: 'invalid', message: 'Invalid QX vault' });
    writer.close();
    db.close();
  });

  it('seals on this thread a document the worker cannot receive, and the worker carries on after', async () => {
    const db = await openVaultDatabaseNamed(DATABASE);
    const writer = createVaultWriter({ kind: KIND, db });
    const first = await writer.save({
      document: docAt(0.1),
      key,
      salt: SALT,
      expected: await readCurrent(db),
    });
    // Another window's text must be sent to the worker before the document,
    // which then fails to clone: those slices must not leak into a later save.
    await compareAndSwapWrite(db, first, `${first} `);
    const odd = { ...docAt(0.2), prefs: { later: () => 'not data' } };
    const second = await writer.save({ document: odd, key, salt: SALT, expected: `${first} ` });
    expect(writer.mode).toBe('worker');
    expect(await readCurrent(db)).toBe(second);
    const third = await writer.save({ document: docAt(0.3), key, salt: SALT, expected: second });
    expect(await readCurrent(db)).toBe(third);
    expect((await opened(db, key)).notebook.reading).toEqual(stateAt(0.3));
    writer.close();
    db.close();
  }, 120_000);

  it('seals a small vault on this thread and hands a library of books to the worker', async () => {
    const name = `${DATABASE}-small`;
    const db = await openVaultDatabaseNamed(name);
    let started = 0;
    const writer = createVaultWriter({
      kind: KIND,
      db,
      worker: () => {
        started += 1;
        return new Worker(new URL('./seal.worker.ts', import.meta.url), { type: 'module' });
      },
    });
    const small = { ...seed, prefs: { theme: 'light' } };
    let text = await writer.save({ document: small, key, salt: SALT, expected: await readCurrent(db) });
    text = await writer.save({ document: small, key, salt: SALT, expected: text });
    expect(started).toBe(0);
    text = await writer.save({ document: docAt(0.4), key, salt: SALT, expected: text });
    expect(started).toBe(1);
    // Back to a small vault: the stored text it replaces is large, so the worker keeps the save.
    text = await writer.save({ document: small, key, salt: SALT, expected: text });
    text = await writer.save({ document: small, key, salt: SALT, expected: text });
    expect(await readCurrent(db)).toBe(text);
    expect(await opened(db, key)).toMatchObject({ prefs: { theme: 'light' } });
    writer.close();
    db.close();
    indexedDB.deleteDatabase(name);
  }, 120_000);

  it('saves on this thread when the worker cannot start', async () => {
    const db = await openVaultDatabaseNamed(DATABASE);
    const writer = createVaultWriter({
      kind: KIND,
      db,
      worker: () => new Worker('/no-such-worker.js', { type: 'module' }),
    });
    const before = await readCurrent(db);
    const text = await writer.save({ document: docAt(0.75), key, salt: SALT, expected: before });
    expect(writer.mode).toBe('thread');
    expect(await readCurrent(db)).toBe(text);
    expect((await opened(db, key)).notebook.reading).toEqual(stateAt(0.75));
    writer.close();
    db.close();
  });

  it("a window of the same session picks up another window's 32 MiB write in its worker; a write from outside is refused", async () => {
    const SESSION = '0f0e0d0c-0b0a-4908-8706-050403020100';
    const dbA = await openVaultDatabaseNamed(DATABASE);
    const dbB = await openVaultDatabaseNamed(DATABASE);
    const a = createVaultWriter({ kind: KIND, db: dbA });
    const b = createVaultWriter({ kind: KIND, db: dbB });
    const text0 = await a.save({
      document: docAt(0),
      key,
      salt: SALT,
      expected: await readCurrent(dbA),
      session: SESSION,
    });
    expect(await b.load({ key, known: text0, session: SESSION })).toEqual({ kind: 'same' });
    const text1 = await a.save({ document: docAt(0.2), key, salt: SALT, expected: text0, session: SESSION });

    const tasks: number[] = [];
    const observer = new PerformanceObserver((list) =>
      list.getEntries().forEach((e) => tasks.push(e.duration)),
    );
    observer.observe({ type: 'longtask' });
    const started = performance.now();
    const loaded = await b.load({ key, known: text0, session: SESSION });
    const elapsed = performance.now() - started;
    await new Promise((resolve) => setTimeout(resolve, 50));
    observer.disconnect();
    console.info(
      `32 MiB load: ${elapsed.toFixed(0)} ms, main-thread long tasks: ${tasks.map((t) => t.toFixed(0)).join(', ') || 'none'}`,
    );
    expect(b.mode).toBe('worker');
    if (loaded.kind !== 'changed') throw new Error("expected the other window's write");
    expect(loaded.text).toBe(text1);
    expect(loaded.legacy).toBe(false);
    const doc = loaded.document as unknown as Doc;
    expect(doc.notebook.reading).toEqual(stateAt(0.2));
    expect(sameBooks(doc)).toBe(true);

    // The other window saves on top of what it loaded, and the first picks that up.
    const text2 = await b.save({
      document: { ...doc, notebook: { ...doc.notebook, reading: stateAt(0.3) } },
      key,
      salt: SALT,
      expected: loaded.text,
      session: SESSION,
    });
    const back = await a.load({ key, known: text1, session: SESSION });
    expect(back.kind === 'changed' && (back.document as unknown as Doc).notebook.reading).toEqual(
      stateAt(0.3),
    );

    // A window outside the session writes: nobody in the session takes it over.
    await compareAndSwapWrite(dbA, text2, `${text2} `);
    await expect(b.load({ key, known: text2, session: SESSION })).rejects.toMatchObject({
      message: STORAGE_MESSAGES.conflict,
      conflict: true,
    });
    await compareAndSwapWrite(dbA, `${text2} `, text2, null, undefined, SESSION);
    a.close();
    b.close();
    dbA.close();
    dbB.close();
  }, 180_000);
});
