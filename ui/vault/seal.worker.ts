// Seals and stores the vault off the window's thread: serialising, encoding,
// encrypting and writing tens of megabytes would otherwise freeze the window
// for over a second on every save. The worker holds its own connection to the
// vault database and the attachment entries the window has sent it.

import { AttachmentBytesCache } from './plaintext';
import { sealAndStore } from './seal-job';
import { joinSlices, slices, toWire, type FromWorker, type ToWorker } from './seal-protocol';
import { openVaultDatabaseNamed } from './storage';

interface WorkerScope {
  onmessage: ((event: MessageEvent<ToWorker>) => void) | null;
  postMessage(message: FromWorker): void;
}
const scope = self as unknown as WorkerScope;
const cache = new AttachmentBytesCache();
let entries = new Map<number, Record<string, unknown>>();
// Slices of the texts for one save; a save that never came (its document
// could not be posted) leaves slices that the next save must not inherit.
let textsFor = 0;
const texts: Record<'expected' | 'legacy', string[]> = { expected: [], legacy: [] };
const databases = new Map<string, Promise<IDBDatabase>>();
let lastWritten: string | null = null;

function database(name: string): Promise<IDBDatabase> {
  let db = databases.get(name);
  if (!db) {
    db = openVaultDatabaseNamed(name);
    databases.set(name, db);
    db.catch(() => databases.delete(name));
  }
  return db;
}

class MissingRef extends Error {}

function rebuild(request: Extract<ToWorker, { type: 'save' }>): object {
  if (!request.attachments) return request.document;
  const used = new Map<number, Record<string, unknown>>();
  const list = request.attachments.map((slot) => {
    if (!('ref' in slot)) return slot.value;
    const entry = entries.get(slot.ref);
    if (!entry) throw new MissingRef('A stored book file did not reach the save worker.');
    used.set(slot.ref, entry);
    return entry;
  });
  // Keep exactly what this document holds: a removed book leaves the cache.
  entries = used;
  const notebook = request.document.notebook as Record<string, unknown>;
  return { ...request.document, notebook: { ...notebook, attachments: list } };
}

async function save(request: Extract<ToWorker, { type: 'save' }>): Promise<FromWorker> {
  // Slices that did not come with this save are never used: a missing
  // expected text then fails the compare-and-swap, which writes nothing.
  const own = textsFor === request.id;
  const sent = (slot: 'expected' | 'legacy') => (own ? joinSlices(texts[slot]) : null);
  const expected =
    request.expected === 'last' ? lastWritten : request.expected === 'sent' ? sent('expected') : null;
  const legacyCopy = request.legacy ? sent('legacy') : null;
  texts.expected = [];
  texts.legacy = [];
  try {
    const document = rebuild(request);
    const job = {
      document,
      key: request.key,
      salt: request.salt,
      expected,
      legacyCopy,
      ...(request.setsDeviceAccess ? { deviceAccess: request.deviceAccess } : {}),
      session: request.session,
    };
    // The text goes back while the database writes it; the window takes it
    // as stored only on "done".
    const sendBack = (text: string) => {
      for (const part of slices(text)) scope.postMessage({ type: 'text', id: request.id, part });
    };
    lastWritten = await sealAndStore(await database(request.database), request.kind, job, cache, sendBack);
    return { type: 'done', id: request.id, ok: true };
  } catch (error) {
    return {
      type: 'done',
      id: request.id,
      ok: false,
      error: toWire(error),
      missingRef: error instanceof MissingRef,
    };
  }
}

// Saves arrive one at a time (the window waits for each), so replies keep order.
scope.onmessage = ({ data }) => {
  if (data.type === 'entry') entries.set(data.ref, data.entry);
  else if (data.type === 'text') {
    if (data.id !== textsFor) {
      textsFor = data.id;
      texts.expected = [];
      texts.legacy = [];
    }
    texts[data.slot].push(data.part);
  } else void save(data).then((reply) => scope.postMessage(reply));
};
