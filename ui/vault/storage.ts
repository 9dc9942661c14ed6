// The vault's persisted layout: one IndexedDB database per edition, one store,
// four keys. Every write of `current` is a compare-and-swap against the
// envelope text the writer last saw, because every window of the application
// opens the same database. These functions also run inside the save worker.

export const VAULT_STORE = 'vault';
export const CURRENT_KEY = 'current';
export const DEVICE_ACCESS_KEY = 'device-access';
export const LEGACY_COPY_KEY = 'before-qx-extraction';
/**
 * Who wrote `current` last: written in the same transaction as every write of
 * it, so windows that share the vault can tell a write of their own window
 * session from one of a window outside it, and an unchanged vault from a
 * changed one without reading the whole envelope.
 */
export const LAST_WRITE_KEY = 'last-write';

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

/** The record under `last-write`. */
export interface LastWrite {
  /** `envelopeMark` of the text written. */
  mark: string;
  /** The window session of the writer; null for a window on its own. */
  session: string | null;
}

/**
 * A short stand-in for an envelope text: its length, its head (which holds
 * the nonce, new for every encryption) and its tail (the end of the
 * authentication tag). Two envelopes sealed separately never share one; a
 * text altered in place without sealing is still caught by the
 * compare-and-swap, which compares whole texts.
 */
export function envelopeMark(text: string): string {
  return `${text.length}:${text.slice(0, 160)}:${text.slice(-48)}`;
}

export function vaultDatabaseName(kind: string): string {
  return `kavra-${kind}-v1`;
}

export function openVaultDatabase(kind: string): Promise<IDBDatabase> {
  return openVaultDatabaseNamed(vaultDatabaseName(kind));
}

/** Opens a vault database by its full name (the save worker joins the window's). */
export function openVaultDatabaseNamed(name: string): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(name, 1);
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
 * leaves it as it is. `session` is the writer's window session, if any.
 */
export function compareAndSwapWrite(
  db: IDBDatabase,
  expected: string | null,
  next: string,
  legacyCopy: string | null = null,
  deviceAccess?: DeviceAccess | null,
  session: string | null = null,
): Promise<void> {
  return compareAndSwapWriteProduced(db, expected, next, legacyCopy, deviceAccess, undefined, session);
}

/**
 * The same compare-and-swap, with the new text given or produced while the
 * stored one is read. Reading back a large `current` takes as long as
 * sealing it, so the two overlap: the transaction is kept open with key-only
 * requests until the text is ready. The write is queued as soon as the text
 * is there (a given text with the read itself), so the engine stores it while
 * the stored text is read out and compared; a mismatch then aborts the
 * transaction, which undoes the queued write. A failure of `produce` aborts
 * the transaction and is reported as it is. `onPut` hears the text once it
 * is queued and the stored text has matched.
 */
export function compareAndSwapWriteProduced(
  db: IDBDatabase,
  expected: string | null,
  produce: string | (() => Promise<string>),
  legacyCopy: string | null = null,
  deviceAccess?: DeviceAccess | null,
  onPut?: (text: string) => void,
  session: string | null = null,
): Promise<void> {
  let conflict = false;
  let produced: { text: string } | { error: unknown } | null = null;
  return new Promise((resolve, reject) => {
    let tx: IDBTransaction;
    let store: IDBObjectStore;
    try {
      tx = db.transaction(VAULT_STORE, 'readwrite');
      store = tx.objectStore(VAULT_STORE);
    } catch {
      reject(new VaultStorageError(STORAGE_MESSAGES.saveFailed));
      return;
    }
    // A failed request is left unhandled on purpose: it aborts the whole
    // transaction, and the abort is reported here.
    tx.oncomplete = () => resolve();
    let settled: Promise<unknown> = Promise.resolve();
    // A text that could not be made (a refused document, a vault over its
    // limit) is reported before a conflict, as if it had been made first.
    tx.onabort = () =>
      void settled.then(() => {
        if (produced && 'error' in produced) reject(produced.error);
        else if (conflict) reject(new VaultStorageError(STORAGE_MESSAGES.conflict, true));
        else reject(new VaultStorageError(STORAGE_MESSAGES.saveFailed));
      });

    const get = store.get(CURRENT_KEY);
    if (typeof produce === 'string') produced = { text: produce };
    else {
      settled = new Promise<string>((made) => made(produce())).then(
        (text) => (produced = { text }),
        (error: unknown) => (produced = { error }),
      );
    }
    let queued = false;
    // A value the store refuses to take (it cannot be cloned) aborts the
    // transaction, which then reports a failed save.
    const queue = (text: string): boolean => {
      queued = true;
      try {
        if (legacyCopy !== null) {
          const existing = store.getKey(LEGACY_COPY_KEY);
          existing.onsuccess = () => {
            if (existing.result === undefined) store.put(legacyCopy, LEGACY_COPY_KEY);
          };
        }
        store.put(text, CURRENT_KEY);
        store.put({ mark: envelopeMark(text), session } satisfies LastWrite, LAST_WRITE_KEY);
        if (deviceAccess) store.put(deviceAccess, DEVICE_ACCESS_KEY);
        else if (deviceAccess === null) store.delete(DEVICE_ACCESS_KEY);
        return true;
      } catch {
        tx.abort();
        return false;
      }
    };
    // Runs once the stored text has matched.
    const write = () => {
      if (produced === null) {
        store.getKey(CURRENT_KEY).onsuccess = write;
        return;
      }
      if ('error' in produced) {
        tx.abort();
        return;
      }
      if (!queued && !queue(produced.text)) return;
      onPut?.(produced.text);
    };
    if (typeof produce === 'string' && !queue(produce)) return;
    get.onsuccess = () => {
      if (!queued && produced && 'text' in produced && !queue(produced.text)) return;
      const stored = get.result === undefined ? null : (get.result as unknown);
      if (stored !== expected) {
        conflict = true;
        tx.abort();
        return;
      }
      write();
    };
  });
}

/** What a window that shares the vault finds when it looks for other windows' writes. */
export type StoredChange =
  | { kind: 'same' }
  | { kind: 'gone' }
  /** `ownSession`: the last write came from a window of the reader's window session. */
  | { kind: 'changed'; text: string; ownSession: boolean };

/**
 * Compares the stored vault with `known`, the text this window last read or
 * wrote. The record of the last write answers most calls on its own; the
 * envelope itself is read only when that record names another text.
 */
export function readStoredChange(
  db: IDBDatabase,
  known: string | null,
  session: string | null,
): Promise<StoredChange> {
  return transact(
    db,
    'readonly',
    () => new VaultStorageError(STORAGE_MESSAGES.cannotRead),
    (store) => {
      let outcome: StoredChange = { kind: 'same' };
      const last = store.get(LAST_WRITE_KEY);
      last.onsuccess = () => {
        const record = isLastWrite(last.result) ? last.result : null;
        if (known !== null && record?.mark === envelopeMark(known)) return;
        const get = store.get(CURRENT_KEY);
        get.onsuccess = () => {
          const text = get.result === undefined ? null : (get.result as string);
          if (text === null) outcome = { kind: 'gone' };
          else if (text !== known) {
            const ownSession =
              session !== null && record?.session === session && record.mark === envelopeMark(text);
            outcome = { kind: 'changed', text, ownSession };
          }
        };
      };
      return () => outcome;
    },
  );
}

function isLastWrite(value: unknown): value is LastWrite {
  if (typeof value !== 'object' || value === null) return false;
  const record = value as Record<string, unknown>;
  return typeof record.mark === 'string' && (record.session === null || typeof record.session === 'string');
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
