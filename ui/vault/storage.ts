// The vault's persisted layout: one IndexedDB database per edition, one store,
// three keys. Every write of `current` is a compare-and-swap against the
// envelope text the writer last saw, because every window of the application
// opens the same database. These functions also run inside the save worker.

export const VAULT_STORE = 'vault';
export const CURRENT_KEY = 'current';
export const DEVICE_ACCESS_KEY = 'device-access';
export const LEGACY_COPY_KEY = 'before-qx-extraction';

export const STORAGE_MESSAGES = {
  cannotOpen: 'Cannot open local storage',
  blocked: 'Close other app windows and try again',
  cannotRead: 'Cannot read local storage',
  conflict: 'Another window changed this vault. Lock and unlock to reload it.',
  saveFailed: 'Save failed. Check free space and export a backup.',
  cannotReadDeviceAccess: 'Cannot read device access',
  deviceAccessChanged: 'The vault changed. Reopen it and try again.',
} as const;

/** The key of a vault that opens on this device without a passphrase. */
export interface DeviceAccess {
  key: CryptoKey;
  /** Base64 salt text of the envelope this key belongs to. */
  salt: string;
}

/** A storage failure; `conflict` tells a lost compare-and-swap from other aborts. */
export class VaultStorageError extends Error {
  readonly conflict: boolean;
  constructor(message: string, conflict = false) {
    super(message);
    this.name = 'VaultStorageError';
    this.conflict = conflict;
  }
}

export function vaultDatabaseName(kind: string): string {
  return `kavra-${kind}-v1`;
}

export function openVaultDatabase(kind: string): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(vaultDatabaseName(kind), 1);
    } catch {
      reject(new VaultStorageError(STORAGE_MESSAGES.cannotOpen));
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(VAULT_STORE)) db.createObjectStore(VAULT_STORE);
    };
    request.onsuccess = () => {
      const db = request.result;
      // A later schema (or a deleted database) must not be held up by this
      // page: let go of the connection so the other side can proceed.
      db.onversionchange = () => db.close();
      resolve(db);
    };
    request.onerror = () => reject(new VaultStorageError(STORAGE_MESSAGES.cannotOpen));
    request.onblocked = () => reject(new VaultStorageError(STORAGE_MESSAGES.blocked));
  });
}

/** Runs `body` in one transaction and settles when the transaction does. */
function transact<T>(
  db: IDBDatabase,
  mode: IDBTransactionMode,
  failure: () => VaultStorageError,
  body: (store: IDBObjectStore, tx: IDBTransaction) => () => T,
): Promise<T> {
  return new Promise((resolve, reject) => {
    let tx: IDBTransaction;
    let result: () => T;
    try {
      tx = db.transaction(VAULT_STORE, mode);
      result = body(tx.objectStore(VAULT_STORE), tx);
    } catch {
      reject(failure());
      return;
    }
    tx.oncomplete = () => resolve(result());
    // A failed request is left unhandled on purpose: it aborts the whole
    // transaction, and the abort is reported here.
    tx.onabort = () => reject(failure());
  });
}

export function readCurrent(db: IDBDatabase): Promise<string | null> {
  return transact(
    db,
    'readonly',
    () => new VaultStorageError(STORAGE_MESSAGES.cannotRead),
    (store) => {
      const get = store.get(CURRENT_KEY);
      return () => (get.result === undefined ? null : (get.result as string));
    },
  );
}

/**
 * Replaces `current` with `next` when it still holds `expected` (null: no
 * vault yet). `legacyCopy` lands under the recovery key only when that key is
 * still empty. `deviceAccess`: a record is stored, null removes it, undefined
 * leaves it as it is.
 */
export function compareAndSwapWrite(
  db: IDBDatabase,
  expected: string | null,
  next: string,
  legacyCopy: string | null = null,
  deviceAccess?: DeviceAccess | null,
): Promise<void> {
  let conflict = false;
  return transact(
    db,
    'readwrite',
    () => new VaultStorageError(conflict ? STORAGE_MESSAGES.conflict : STORAGE_MESSAGES.saveFailed, conflict),
    (store, tx) => {
      const get = store.get(CURRENT_KEY);
      get.onsuccess = () => {
        const stored = get.result === undefined ? null : (get.result as unknown);
        if (stored !== expected) {
          conflict = true;
          tx.abort();
          return;
        }
        if (legacyCopy !== null) {
          const existing = store.getKey(LEGACY_COPY_KEY);
          existing.onsuccess = () => {
            if (existing.result === undefined) store.put(legacyCopy, LEGACY_COPY_KEY);
          };
        }
        store.put(next, CURRENT_KEY);
        if (deviceAccess) store.put(deviceAccess, DEVICE_ACCESS_KEY);
        else if (deviceAccess === null) store.delete(DEVICE_ACCESS_KEY);
      };
      return () => undefined;
    },
  );
}

export function readDeviceAccess(db: IDBDatabase): Promise<DeviceAccess | null> {
  return transact(
    db,
    'readonly',
    () => new VaultStorageError(STORAGE_MESSAGES.cannotReadDeviceAccess),
    (store) => {
      const get = store.get(DEVICE_ACCESS_KEY);
      return () => (get.result === undefined ? null : (get.result as DeviceAccess));
    },
  );
}

/** Stores (or with null removes) the device key while `current` still holds `expected`. */
export function setDeviceAccess(
  db: IDBDatabase,
  expected: string,
  deviceAccess: DeviceAccess | null,
): Promise<void> {
  return transact(
    db,
    'readwrite',
    () => new VaultStorageError(STORAGE_MESSAGES.deviceAccessChanged),
    (store, tx) => {
      const get = store.get(CURRENT_KEY);
      get.onsuccess = () => {
        if (get.result !== expected) {
          tx.abort();
          return;
        }
        if (deviceAccess) store.put(deviceAccess, DEVICE_ACCESS_KEY);
        else store.delete(DEVICE_ACCESS_KEY);
      };
      return () => undefined;
    },
  );
}
