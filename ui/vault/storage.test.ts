import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it } from 'vitest';
import {
  compareAndSwapWrite,
  compareAndSwapWriteProduced,
  openVaultDatabase,
  readCurrent,
  readDeviceAccess,
  readStoredChange,
  setDeviceAccess,
  STORAGE_MESSAGES,
  VAULT_STORE,
  VaultStorageError,
  type DeviceAccess,
} from './storage';

async function deviceAccess(salt: string): Promise<DeviceAccess> {
  const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, [
    'encrypt',
    'decrypt',
  ]);
  return { key, salt };
}

function rawGet(db: IDBDatabase, key: string): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const get = db.transaction(VAULT_STORE).objectStore(VAULT_STORE).get(key);
    get.onsuccess = () => resolve(get.result);
    get.onerror = () => reject(get.error);
  });
}

let db: IDBDatabase;
beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  db = await openVaultDatabase('read');
});

describe('vault storage', () => {
  it('creates the database with one store and starts without a vault', async () => {
    expect(db.name).toBe('kavra-read-v1');
    expect(db.version).toBe(1);
    expect([...db.objectStoreNames]).toEqual([VAULT_STORE]);
    expect(await readCurrent(db)).toBeNull();
    expect(await readDeviceAccess(db)).toBeNull();
    await compareAndSwapWrite(db, null, 'A');
    expect(await readCurrent(db)).toBe('A');
  });

  it('refuses a write against text another window replaced, and keeps that text', async () => {
    await compareAndSwapWrite(db, null, 'A');
    const other = await openVaultDatabase('read');
    await compareAndSwapWrite(other, 'A', 'B');
    const failure = compareAndSwapWrite(db, 'A', 'C');
    await expect(failure).rejects.toThrow(STORAGE_MESSAGES.conflict);
    await expect(failure).rejects.toMatchObject({ conflict: true });
    expect(await readCurrent(db)).toBe('B');
    // A first-run write when a vault already exists is a conflict too.
    await expect(compareAndSwapWrite(db, null, 'D')).rejects.toThrow(STORAGE_MESSAGES.conflict);
    other.close();
  });

  it('keeps the first legacy copy and never replaces it', async () => {
    await compareAndSwapWrite(db, null, 'v1-envelope');
    await compareAndSwapWrite(db, 'v1-envelope', 'A', 'v1-envelope');
    await compareAndSwapWrite(db, 'A', 'B', 'other-legacy');
    expect(await rawGet(db, 'before-qx-extraction')).toBe('v1-envelope');
    await compareAndSwapWrite(db, 'B', 'C');
    expect(await rawGet(db, 'before-qx-extraction')).toBe('v1-envelope');
  });

  it('writes no legacy copy when the swap is refused', async () => {
    await compareAndSwapWrite(db, null, 'A');
    await expect(compareAndSwapWrite(db, 'stale', 'B', 'legacy')).rejects.toThrow(STORAGE_MESSAGES.conflict);
    expect(await rawGet(db, 'before-qx-extraction')).toBeUndefined();
  });

  it('stores, keeps and removes device access with the write', async () => {
    const access = await deviceAccess('c2FsdHNhbHRzYWx0c2FsdA==');
    await compareAndSwapWrite(db, null, 'A', null, access);
    const stored = await readDeviceAccess(db);
    expect(stored?.salt).toBe(access.salt);
    expect(stored?.key).toBeInstanceOf(CryptoKey);
    expect(stored?.key.extractable).toBe(false);
    await compareAndSwapWrite(db, 'A', 'B');
    expect((await readDeviceAccess(db))?.salt).toBe(access.salt);
    await compareAndSwapWrite(db, 'B', 'C', null, null);
    expect(await readDeviceAccess(db)).toBeNull();
  });

  it('sets device access only while the vault is the one the caller saw', async () => {
    await compareAndSwapWrite(db, null, 'A');
    const access = await deviceAccess('AAAAAAAAAAAAAAAAAAAAAA==');
    await setDeviceAccess(db, 'A', access);
    expect((await readDeviceAccess(db))?.salt).toBe(access.salt);
    await compareAndSwapWrite(db, 'A', 'B');
    await expect(setDeviceAccess(db, 'A', null)).rejects.toThrow(STORAGE_MESSAGES.deviceAccessChanged);
    expect((await readDeviceAccess(db))?.salt).toBe(access.salt);
    await setDeviceAccess(db, 'B', null);
    expect(await readDeviceAccess(db)).toBeNull();
  });

  it('reports a failed write as a save failure and leaves every key as it was', async () => {
    const access = await deviceAccess('AAAAAAAAAAAAAAAAAAAAAA==');
    await compareAndSwapWrite(db, null, 'A', 'legacy-A', access);
    // A value the store cannot keep aborts the transaction after `current`
    // was already put, as a full disk would.
    const unstorable = { key: () => undefined, salt: 'x' } as unknown as DeviceAccess;
    const failure = compareAndSwapWrite(db, 'A', 'B', 'legacy-B', unstorable);
    await expect(failure).rejects.toThrow(STORAGE_MESSAGES.saveFailed);
    await expect(failure).rejects.toMatchObject({ conflict: false });
    expect(await readCurrent(db)).toBe('A');
    expect(await rawGet(db, 'before-qx-extraction')).toBe('legacy-A');
    expect((await readDeviceAccess(db))?.salt).toBe(access.salt);
  });

  it('names the read that failed', async () => {
    db.close();
    await expect(readCurrent(db)).rejects.toThrow(STORAGE_MESSAGES.cannotRead);
    await expect(readDeviceAccess(db)).rejects.toThrow(STORAGE_MESSAGES.cannotReadDeviceAccess);
    await expect(compareAndSwapWrite(db, null, 'A')).rejects.toBeInstanceOf(VaultStorageError);
  });

  it('cannot open a database that a newer schema already owns', async () => {
    db.close();
    await new Promise<void>((resolve) => {
      const up = indexedDB.open('kavra-read-v1', 2);
      up.onsuccess = () => {
        up.result.close();
        resolve();
      };
    });
    await expect(openVaultDatabase('read')).rejects.toThrow(STORAGE_MESSAGES.cannotOpen);
  });

  it('keeps the transaction open while the new text is still being made', async () => {
    await compareAndSwapWrite(db, null, 'A');
    const slow = () => new Promise<string>((resolve) => setTimeout(() => resolve('B'), 50));
    const heard: string[] = [];
    await compareAndSwapWriteProduced(db, 'A', slow, 'legacy', undefined, (text) => heard.push(text));
    expect(await readCurrent(db)).toBe('B');
    expect(await rawGet(db, 'before-qx-extraction')).toBe('legacy');
    expect(heard).toEqual(['B']);
  });

  it('writes nothing when the new text cannot be made, and reports that before a conflict', async () => {
    await compareAndSwapWrite(db, null, 'A');
    const refused = new Error('Vault is full. Export a backup before removing items.');
    const failing = () => new Promise<string>((_, reject) => setTimeout(() => reject(refused), 20));
    await expect(compareAndSwapWriteProduced(db, 'A', failing, 'legacy')).rejects.toBe(refused);
    await expect(compareAndSwapWriteProduced(db, 'stale', failing)).rejects.toBe(refused);
    expect(await readCurrent(db)).toBe('A');
    expect(await rawGet(db, 'before-qx-extraction')).toBeUndefined();
    await expect(compareAndSwapWriteProduced(db, 'stale', () => Promise.resolve('C'))).rejects.toThrow(
      STORAGE_MESSAGES.conflict,
    );
  });
});

describe('telling the windows of one session from writers outside it', () => {
  const S = 'session-s';
  const T = 'session-t';

  /** Writes `next` as a raw put: a writer that bypasses this module. */
  async function rawPut(next: string) {
    await new Promise<void>((resolve, reject) => {
      const tx = db.transaction(VAULT_STORE, 'readwrite');
      tx.objectStore(VAULT_STORE).put(next, 'current');
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error);
    });
  }

  it('reports the stored vault as the same, changed by its own session, changed by another writer, or gone', async () => {
    expect(await readStoredChange(db, null, S)).toEqual({ kind: 'gone' });
    await compareAndSwapWrite(db, null, 'A', null, undefined, S);
    expect(await readStoredChange(db, 'A', S)).toEqual({ kind: 'same' });
    await compareAndSwapWrite(db, 'A', 'B', null, undefined, S);
    expect(await readStoredChange(db, 'A', S)).toEqual({ kind: 'changed', text: 'B', ownSession: true });
    expect(await readStoredChange(db, 'A', T)).toEqual({ kind: 'changed', text: 'B', ownSession: false });
    expect(await readStoredChange(db, 'A', null)).toEqual({ kind: 'changed', text: 'B', ownSession: false });
    // A window on its own writes without a session.
    await compareAndSwapWrite(db, 'B', 'C');
    expect(await readStoredChange(db, 'B', S)).toEqual({ kind: 'changed', text: 'C', ownSession: false });
    // A write that left the record behind is never taken for the session's.
    await compareAndSwapWrite(db, 'C', 'D', null, undefined, S);
    await rawPut('E');
    expect(await readStoredChange(db, 'C', S)).toEqual({ kind: 'changed', text: 'E', ownSession: false });
  });

  it('a failed write leaves the record of the last write as it was', async () => {
    await compareAndSwapWrite(db, null, 'A', null, undefined, S);
    await expect(compareAndSwapWrite(db, 'stale', 'B', null, undefined, T)).rejects.toThrow(
      STORAGE_MESSAGES.conflict,
    );
    expect(await rawGet(db, 'last-write')).toMatchObject({ session: S });
    expect(await readStoredChange(db, 'A', S)).toEqual({ kind: 'same' });
  });
});
