// Seals and stores the vault off the window's thread: serialising, encoding,
// encrypting and writing tens of megabytes would otherwise freeze the window
// for over a second on every save. The worker holds its own connection to the
// vault database and the attachment entries the window has sent it. When
// windows share the vault it also reads back what another window wrote:
// decrypting, parsing and checking a large vault costs as much as sealing it.
// A restore reads, proves and writes its backup here too, and a backup file
// is made here from the stored text the worker holds.

import { checkSealable } from './document-check';
import { loadStoredVault } from './load-job';
import { AttachmentBytesCache } from './plaintext';
import { resealText, RestoreJob } from './restore-job';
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
/** Numbers of entries this worker took from a loaded vault (the window numbers its own above zero). */
let nextLoadedRef = -1;
const restore = new RestoreJob();
/** The file of the stored vault made ahead of a restore's backup of it; dropped once asked for. */
let madeAhead: { text: string; file: Blob } | null = null;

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

function failure(id: number, error: unknown): FromWorker {
  return { type: 'done', id, ok: false, error: toWire(error), missingRef: error instanceof MissingRef };
}

async function load(request: Extract<ToWorker, { type: 'load' }>): Promise<FromWorker> {
  const own = textsFor === request.id;
  const known =
    request.known === 'last'
      ? lastWritten
      : request.known === 'sent' && own
        ? joinSlices(texts.expected)
        : null;
  texts.expected = [];
  texts.legacy = [];
  try {
    const db = await database(request.database);
    const outcome = await loadStoredVault(db, request.kind, {
      key: request.key,
      known,
      session: request.session,
    });
    if (outcome.kind === 'same') {
      lastWritten = known;
      return { type: 'loaded', id: request.id, same: true };
    }
    // Checked whole here (the book files' checks are remembered from opening
    // it), so the window can take the book files as checked.
    checkSealable(outcome.document, request.kind);
    lastWritten = outcome.text;
    for (const part of slices(outcome.text)) scope.postMessage({ type: 'text', id: request.id, part });
    const doc = outcome.document as unknown as Record<string, unknown>;
    const notebook = doc.notebook as Record<string, unknown> | undefined;
    const list = Array.isArray(notebook?.attachments) ? (notebook.attachments as unknown[]) : null;
    if (!list || !notebook) {
      return {
        type: 'loaded',
        id: request.id,
        same: false,
        document: doc,
        attachments: null,
        legacy: outcome.legacy,
      };
    }
    // One entry per message, and kept here: the window's next save then
    // names them instead of sending them back.
    entries = new Map();
    const attachments = list.map((entry) => {
      if (typeof entry !== 'object' || entry === null || Array.isArray(entry)) return { value: entry };
      const ref = nextLoadedRef--;
      entries.set(ref, entry as Record<string, unknown>);
      scope.postMessage({ type: 'entry', id: request.id, ref, entry: entry as Record<string, unknown> });
      return { ref };
    });
    return {
      type: 'loaded',
      id: request.id,
      same: false,
      document: { ...doc, notebook: { ...notebook, attachments: [] } },
      attachments,
      legacy: outcome.legacy,
    };
  } catch (error) {
    return failure(request.id, error);
  }
}

async function save(request: Extract<ToWorker, { type: 'save' }>): Promise<FromWorker> {
  madeAhead = null;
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
    return failure(request.id, error);
  }
}

type Request<T extends ToWorker['type']> = Extract<ToWorker, { type: T }>;

/** The text a request names: the worker's own (`last`) or the slices sent with it. */
function knownText(request: { id: number; known: 'last' | 'sent' | null }): string | null {
  const own = textsFor === request.id;
  const text =
    request.known === 'last'
      ? lastWritten
      : request.known === 'sent' && own
        ? joinSlices(texts.expected)
        : null;
  texts.expected = [];
  texts.legacy = [];
  return text;
}

function sendText(id: number, text: string): void {
  for (const part of slices(text)) scope.postMessage({ type: 'text', id, part });
}

async function restoreStep(
  request: Request<'restore-open' | 'restore-compare' | 'restore-write' | 'restore-text'>,
): Promise<FromWorker> {
  try {
    switch (request.type) {
      case 'restore-open': {
        const opening = restore.open(request.file, request.passphrase, request.kind);
        // While the file is read and decrypted elsewhere, this thread makes the
        // file of the vault a restore saves first: most often the text it holds.
        if (lastWritten !== null) safetyFile(lastWritten);
        const proof = await opening;
        return { type: 'proved', id: request.id, salt: proof.salt, key: proof.key };
      }
      case 'restore-compare': {
        const known = knownText(request);
        const result = await restore.compare(await database(request.database), known);
        // The window holds this text too: later requests may name it.
        if (result === 'same') lastWritten = known;
        return { type: 'compared', id: request.id, result };
      }
      case 'restore-write': {
        // The text goes back while the database writes it; the window takes
        // it as stored only on "done".
        lastWritten = await restore.write(await database(request.database), null, (text) =>
          sendText(request.id, text),
        );
        return { type: 'done', id: request.id, ok: true };
      }
      case 'restore-text':
        sendText(request.id, restore.text);
        return { type: 'done', id: request.id, ok: true };
    }
  } catch (error) {
    return failure(request.id, error);
  }
}

function safetyFile(text: string): void {
  madeAhead = { text, file: new Blob([text], { type: 'application/json' }) };
}

function fileOf(text: string, mime: string): Blob {
  const ahead = madeAhead;
  madeAhead = null;
  if (ahead && ahead.text === text && ahead.file.type === mime) return ahead.file;
  return new Blob([text], { type: mime });
}

/** A file of the text a request names: as it is, or its vault sealed again under other access. */
async function file(request: Request<'file' | 'reseal'>): Promise<FromWorker> {
  const text = knownText(request);
  if (text === null)
    return failure(request.id, new Error('The text for the file did not reach the save worker.'));
  lastWritten = text;
  try {
    const made =
      request.type === 'file'
        ? fileOf(text, request.mime)
        : new Blob([await resealText(text, request.key, request.next, request.kind)], { type: request.mime });
    return { type: 'file', id: request.id, file: made };
  } catch (error) {
    return failure(request.id, error);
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
  } else if (data.type === 'load') void load(data).then((reply) => scope.postMessage(reply));
  else if (data.type === 'save') void save(data).then((reply) => scope.postMessage(reply));
  else if (data.type === 'file' || data.type === 'reseal')
    void file(data).then((reply) => scope.postMessage(reply));
  else void restoreStep(data).then((reply) => scope.postMessage(reply));
};
