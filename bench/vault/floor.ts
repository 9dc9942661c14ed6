// The engine's own floor: one bare read-compare-write transaction of a
// string, in the plain order (read the stored text, compare it, then write),
// with nothing else around it. The vault's own write is measured against it.
import { CURRENT_KEY, VAULT_STORE } from '../../ui/vault/storage';

export function bareReadCompareWrite(db: IDBDatabase, expected: string | null, next: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const tx = db.transaction(VAULT_STORE, 'readwrite');
    const store = tx.objectStore(VAULT_STORE);
    const get = store.get(CURRENT_KEY);
    get.onsuccess = () => {
      if ((get.result ?? null) !== expected) tx.abort();
      else store.put(next, CURRENT_KEY);
    };
    tx.oncomplete = () => resolve();
    tx.onabort = () => reject(new Error('the floor transaction aborted'));
  });
}
