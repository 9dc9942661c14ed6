// The engine's own floor, measured where the save pipeline writes.
import { openVaultDatabaseNamed } from '../../ui/vault/storage';
import { bareReadCompareWrite } from './floor';

interface FloorRequest {
  database: string;
  expected: string;
  /** Written one after another, each over the one before. */
  next: string[];
}

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<FloorRequest>) => void) | null;
  postMessage(reply: { ms: number } | { error: string }): void;
};
let db: Promise<IDBDatabase> | null = null;

scope.onmessage = async ({ data }) => {
  try {
    db ??= openVaultDatabaseNamed(data.database);
    const handle = await db;
    const started = performance.now();
    let expected = data.expected;
    for (const next of data.next) {
      await bareReadCompareWrite(handle, expected, next);
      expected = next;
    }
    scope.postMessage({ ms: performance.now() - started });
  } catch (error) {
    scope.postMessage({ error: String(error) });
  }
};
