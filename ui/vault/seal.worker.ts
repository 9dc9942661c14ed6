// Seals and stores the vault off the window's thread: serialising, encoding,
// encrypting and writing tens of megabytes would otherwise freeze the window
// for over a second on every save. The worker holds its own connection to the
// vault database and the attachment entries the window has sent it.

import { AttachmentBytesCache } from './plaintext';
import { sealCheckedAndStore } from './seal-job';
import { MISSING_REF, type SealReply, type SealRequest } from './seal-protocol';
import { openVaultDatabase, VaultStorageError } from './storage';

interface WorkerScope {
  onmessage: ((event: MessageEvent<SealRequest>) => void) | null;
  postMessage(reply: SealReply): void;
}
const scope = self as unknown as WorkerScope;
const cache = new AttachmentBytesCache();
const entries = new Map<number, Record<string, unknown>>();
const databases = new Map<string, Promise<IDBDatabase>>();
let lastWritten: string | null = null;

function database(kind: string): Promise<IDBDatabase> {
  let db = databases.get(kind);
  if (!db) {
    db = openVaultDatabase(kind);
    databases.set(kind, db);
    db.catch(() => databases.delete(kind));
  }
  return db;
}

class MissingRef extends Error {}

function rebuild(request: SealRequest): object {
  if (!request.attachments) return request.document;
  const used = new Map<number, Record<string, unknown>>();
  const list = request.attachments.map((slot) => {
    if (!('ref' in slot)) return slot.value;
    const entry = slot.entry ?? entries.get(slot.ref);
    if (!entry) throw new MissingRef(MISSING_REF);
    used.set(slot.ref, entry);
    return entry;
  });
  // Keep exactly what this document holds: a removed book leaves the cache.
  entries.clear();
  for (const [ref, entry] of used) entries.set(ref, entry);
  const notebook = request.document.notebook as Record<string, unknown>;
  return { ...request.document, notebook: { ...notebook, attachments: list } };
}

async function handle(request: SealRequest): Promise<SealReply> {
  try {
    const document = rebuild(request);
    const expected =
      request.expected !== null && typeof request.expected === 'object' ? lastWritten : request.expected;
    const text = await sealCheckedAndStore(
      await database(request.kind),
      request.kind,
      {
        document,
        key: request.key,
        salt: request.salt,
        expected,
        legacyCopy: request.legacyCopy,
        ...(request.setsDeviceAccess ? { deviceAccess: request.deviceAccess } : {}),
      },
      cache,
    );
    lastWritten = text;
    return { id: request.id, ok: true, text };
  } catch (error) {
    const failure = error instanceof Error ? error : new Error(String(error));
    return {
      id: request.id,
      ok: false,
      message: failure.message,
      name: failure.name,
      conflict: failure instanceof VaultStorageError && failure.conflict,
      missingRef: failure instanceof MissingRef,
    };
  }
}

// Requests arrive one at a time (the window queues them), so replies keep order.
scope.onmessage = (event: MessageEvent<SealRequest>) => {
  void handle(event.data).then((reply) => scope.postMessage(reply));
};
