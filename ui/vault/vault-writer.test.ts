import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it } from 'vitest';
import { openVault, parseEnvelope } from './cipher';
import { defaultReadingState, newDocument } from '../records';
import {
  compareAndSwapWrite,
  openVaultDatabase,
  readCurrent,
  readDeviceAccess,
  STORAGE_MESSAGES,
} from './storage';
import { createVaultWriter } from './vault-writer';

const SALT = 'AAECAwQFBgcICQoLDA0ODw==';
const book = {
  id: 'book-1',
  note: 'note:1',
  name: 'a.pdf',
  mime: 'application/pdf',
  size: 3,
  data: 'QUJD',
  added: '2026-12-14T06:00:00Z',
};
const seed = newDocument();
const docAt = (offset: number) => ({
  ...seed,
  notebook: {
    attachments: [book],
    history: [],
    templates: [],
    views: [],
    reading: { 'note:1': { ...defaultReadingState(), offset } },
  },
});

let db: IDBDatabase;
let key: CryptoKey;
beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  db = await openVaultDatabase('read');
  key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
});

async function storedDocument(): Promise<unknown> {
  const text = await readCurrent(db);
  return openVault(parseEnvelope(text!, 'read'), key);
}

describe('vault writer on this thread', () => {
  it('stores what it returns, one save after another', async () => {
    const writer = createVaultWriter({ kind: 'read', db });
    expect(writer.mode).toBe('thread');
    const first = await writer.save({ document: docAt(0.1), key, salt: SALT, expected: null });
    expect(await readCurrent(db)).toBe(first);
    const second = await writer.save({ document: docAt(0.2), key, salt: SALT, expected: first });
    expect(await readCurrent(db)).toBe(second);
    expect(await storedDocument()).toEqual(docAt(0.2));
  });

  it('runs saves in order, so a second save against the same text conflicts', async () => {
    const writer = createVaultWriter({ kind: 'read', db });
    const results = await Promise.allSettled([
      writer.save({ document: docAt(0.1), key, salt: SALT, expected: null }),
      writer.save({ document: docAt(0.2), key, salt: SALT, expected: null }),
    ]);
    expect(results[0]!.status).toBe('fulfilled');
    expect(results[1]).toMatchObject({ status: 'rejected', reason: { message: STORAGE_MESSAGES.conflict } });
    expect(await storedDocument()).toEqual(docAt(0.1));
  });

  it('writes nothing for a document that fails its check or after another window wrote', async () => {
    const writer = createVaultWriter({ kind: 'read', db });
    const first = await writer.save({ document: docAt(0.1), key, salt: SALT, expected: null });
    await expect(
      writer.save({ document: { ...docAt(0.2), version: 3 }, key, salt: SALT, expected: first }),
    ).rejects.toThrow('Invalid QX vault');
    // The document's own fault is what the user needs to hear, even when the
    // vault also changed underneath.
    await expect(
      writer.save({ document: { ...docAt(0.2), version: 3 }, key, salt: SALT, expected: 'stale' }),
    ).rejects.toThrow('Invalid QX vault');
    // Sealing starts before the check finishes; a document that cannot even
    // be serialised still gets the check's message.
    const unserialisable = docAt(0.2);
    Object.assign(unserialisable.notebook.reading['note:1'], { offset: 1n });
    await expect(writer.save({ document: unserialisable, key, salt: SALT, expected: first })).rejects.toThrow(
      'Invalid reading position',
    );
    expect(await readCurrent(db)).toBe(first);
    await compareAndSwapWrite(db, first, 'elsewhere');
    await expect(
      writer.save({ document: docAt(0.3), key, salt: SALT, expected: first }),
    ).rejects.toMatchObject({
      message: STORAGE_MESSAGES.conflict,
      conflict: true,
    });
    expect(await readCurrent(db)).toBe('elsewhere');
  });

  it('passes the legacy copy and device access through to the write', async () => {
    const writer = createVaultWriter({ kind: 'read', db });
    await compareAndSwapWrite(db, null, 'legacy');
    const text = await writer.save({
      document: docAt(0.1),
      key,
      salt: SALT,
      expected: 'legacy',
      legacyCopy: 'legacy',
      deviceAccess: { key, salt: SALT },
    });
    expect((await readDeviceAccess(db))?.salt).toBe(SALT);
    await writer.save({ document: docAt(0.2), key, salt: SALT, expected: text, deviceAccess: null });
    expect(await readDeviceAccess(db)).toBeNull();
  });

  it('refuses to save once closed', async () => {
    const writer = createVaultWriter({ kind: 'read', db });
    writer.close();
    await expect(writer.save({ document: docAt(0.1), key, salt: SALT, expected: null })).rejects.toThrow(
      'Vault is locked',
    );
    expect(await readCurrent(db)).toBeNull();
  });
});
