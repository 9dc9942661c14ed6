// The engine's own floor, measured where the save pipeline writes: one bare
// read-compare-write transaction of a string, nothing else.
import { compareAndSwapWrite, openVaultDatabaseNamed } from '../../ui/vault/storage';

interface FloorRequest {
  database: string;
  expected: string | null;
  next: string;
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
    await compareAndSwapWrite(handle, data.expected, data.next);
    scope.postMessage({ ms: performance.now() - started });
  } catch (error) {
    scope.postMessage({ error: String(error) });
  }
};
