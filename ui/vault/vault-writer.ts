import { nextTask, workSlices } from '../kit/work-slices';
import type { VaultDocument } from '../records/base';
import { loadStoredVault, type VaultLoad, type VaultLoadJob } from './load-job';
import { AttachmentBytesCache } from './plaintext';
import { sealAndStore, type VaultSaveJob } from './seal-job';
import {
  fromWire,
  joinSlices,
  slices,
  type AttachmentSlot,
  type FromWorker,
  type ToWorker,
} from './seal-protocol';

export type { VaultSaveJob } from './seal-job';
export type { VaultLoad, VaultLoadJob } from './load-job';

export interface VaultWriterOptions {
  kind: string;
  /** The window's open vault database, used when saving on this thread. */
  db: IDBDatabase;
  /**
   * Where sealing runs: a worker made by this factory, or (null) this
   * thread. Defaults to the module worker wherever workers exist.
   */
  worker?: (() => Worker) | null;
  /** Saves under this many characters run on this thread (default SMALL_SAVE_CHARS). */
  smallSaveChars?: number;
}

export interface VaultWriter {
  /**
   * Checks, seals and stores `job.document` with a compare-and-swap against
   * `job.expected`; resolves with the envelope text now stored. Jobs run one
   * after another in the order they were given.
   */
  save(job: VaultSaveJob): Promise<string>;
  /**
   * Looks for another window's write and, when there is one of this window's
   * session, opens it; in turn with the saves. A large vault is read,
   * decrypted and checked in the worker.
   */
  load(job: VaultLoadJob): Promise<VaultLoad>;
  /** Where the next save runs. */
  readonly mode: 'worker' | 'thread';
  close(): void;
}

function defaultWorker(): Worker {
  return new Worker(new URL('./seal.worker.ts', import.meta.url), {
    type: 'module',
    name: 'kavra-vault-seal',
  });
}

/**
 * Saves of a vault smaller than this (envelope text and book files, in
 * characters) run on this thread: sealing them takes a few milliseconds, less
 * than handing them to the worker and back.
 */
export const SMALL_SAVE_CHARS = 512 * 1024;

/** Characters of envelope text posted in one task before the window gets a turn. */
const TEXT_PER_TASK = 4 * 1024 * 1024;

/**
 * Work between two turns for the window while entries are posted: a turn
 * before every entry cost 2–3 ms each in WebKitGTK, most of it waiting.
 */
const POST_SLICE_MS = 8;

/** The worker could not load or died; the save is repeated on this thread. */
class WorkerFailure extends Error {}

interface SentEntry {
  ref: number;
  keys: string[];
  values: unknown[];
}

type Done = Extract<FromWorker, { type: 'done' | 'loaded' }>;

interface Pending {
  id: number;
  parts: string[];
  entries: Map<number, Record<string, unknown>>;
  settle: (reply: Done | Error) => void;
}

function isEntryObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function primitiveFields(entry: Record<string, unknown>): [string, unknown][] | null {
  const fields = Object.entries(entry);
  return fields.every(([, v]) => v === null || typeof v !== 'object') ? fields : null;
}

/**
 * The save pipeline. With a worker, the window's share of a save is posting
 * the document without its stored book files (which the worker already
 * holds); the document check, serialising, encoding, encrypting and the
 * IndexedDB write happen in the worker, and the stored text comes back in
 * slices. Without one, the same steps run here and store the same envelope.
 */
export function createVaultWriter(options: VaultWriterOptions): VaultWriter {
  const { kind, db } = options;
  const smallSaveChars = options.smallSaveChars ?? SMALL_SAVE_CHARS;
  const makeWorker =
    options.worker === undefined ? (typeof Worker === 'function' ? defaultWorker : null) : options.worker;
  const localCache = new AttachmentBytesCache();
  let worker: Worker | null = null;
  let workerFailed = makeWorker === null;
  let closed = false;
  let queue: Promise<unknown> = Promise.resolve();
  let nextId = 1;
  let nextRef = 1;
  let sent = new WeakMap<object, SentEntry>();
  let workerHolds = new Set<number>();
  // The text the worker itself wrote last, which it still holds.
  let workerText: string | null = null;
  let pending: Pending | null = null;

  function startWorker(): Worker | null {
    if (workerFailed || !makeWorker) return null;
    if (worker) return worker;
    try {
      worker = makeWorker();
    } catch {
      workerFailed = true;
      return null;
    }
    worker.onmessage = ({ data }: MessageEvent<FromWorker>) => {
      if (!pending || data.id !== pending.id) return;
      if (data.type === 'text') pending.parts.push(data.part);
      else if (data.type === 'entry') pending.entries.set(data.ref, data.entry);
      else pending.settle(data);
    };
    const fail = () => {
      // A worker that cannot load or has died is not trusted again: this save
      // and every later one run on this thread.
      workerFailed = true;
      worker?.terminate();
      worker = null;
      pending?.settle(new WorkerFailure('The save worker stopped.'));
    };
    worker.onerror = fail;
    worker.onmessageerror = fail;
    return worker;
  }

  const postTurn = workSlices(POST_SLICE_MS);

  /**
   * Posts new attachment entries, one per message, giving the window a turn
   * whenever posting has taken a slice of time, and returns the list as
   * slots. Entries the worker already holds go as their number.
   */
  async function postAttachments(target: Worker, list: unknown[]): Promise<AttachmentSlot[]> {
    const slots: AttachmentSlot[] = [];
    for (const entry of list) {
      if (!isEntryObject(entry)) {
        slots.push({ value: entry });
        continue;
      }
      const known = sent.get(entry);
      if (known && workerHolds.has(known.ref) && sameFields(entry, known)) {
        slots.push({ ref: known.ref });
        continue;
      }
      const ref = nextRef++;
      // Entries are replaced, never edited; one holding nested objects could
      // be edited unseen, so it is sent again every time.
      const fields = primitiveFields(entry);
      if (fields) sent.set(entry, { ref, keys: fields.map(([k]) => k), values: fields.map(([, v]) => v) });
      await postTurn();
      target.postMessage({ type: 'entry', ref, entry } satisfies ToWorker);
      slots.push({ ref });
    }
    return slots;
  }

  async function postText(
    target: Worker,
    id: number,
    slot: 'expected' | 'legacy',
    text: string,
  ): Promise<void> {
    let sinceYield = 0;
    for (const part of slices(text)) {
      if (sinceYield >= TEXT_PER_TASK) {
        await nextTask();
        sinceYield = 0;
      }
      target.postMessage({ type: 'text', id, slot, part } satisfies ToWorker);
      sinceYield += part.length;
    }
  }

  async function inWorker(target: Worker, job: VaultSaveJob, retried = false): Promise<string> {
    const doc = job.document as Record<string, unknown>;
    const notebook = doc.notebook;
    const list = isEntryObject(notebook) && Array.isArray(notebook.attachments) ? notebook.attachments : null;
    const id = nextId++;
    const parts: string[] = [];
    const done = new Promise<Done | Error>((settle) => (pending = { id, parts, entries: new Map(), settle }));
    try {
      const attachments = list ? await postAttachments(target, list) : null;
      let expected: 'last' | 'sent' | null = null;
      if (job.expected !== null && job.expected === workerText) expected = 'last';
      else if (job.expected !== null) {
        await postText(target, id, 'expected', job.expected);
        expected = 'sent';
      }
      if (job.legacyCopy != null) await postText(target, id, 'legacy', job.legacyCopy);
      target.postMessage({
        type: 'save',
        id,
        kind,
        database: db.name,
        document: list ? { ...doc, notebook: { ...(notebook as object), attachments: [] } } : doc,
        attachments,
        key: job.key,
        salt: job.salt,
        expected,
        legacy: job.legacyCopy != null,
        setsDeviceAccess: job.deviceAccess !== undefined,
        deviceAccess: job.deviceAccess ?? null,
        session: job.session ?? null,
      } satisfies ToWorker);
      if (attachments)
        workerHolds = new Set(attachments.flatMap((slot) => ('ref' in slot ? [slot.ref] : [])));
    } catch (error) {
      // Something in the document cannot be cloned: it is sealed here.
      pending?.settle(error instanceof Error ? error : new Error(String(error)));
    }
    const reply = await done;
    pending = null;
    if (reply instanceof Error) throw reply;
    if (reply.type === 'loaded') throw new Error('The save worker answered out of turn.');
    if (reply.ok) {
      workerText = joinSlices(parts);
      return workerText;
    }
    if (reply.missingRef && !retried) {
      sent = new WeakMap();
      workerHolds = new Set();
      return inWorker(target, job, true);
    }
    throw fromWire(reply.error);
  }

  async function loadInWorker(target: Worker, job: VaultLoadJob): Promise<VaultLoad> {
    const id = nextId++;
    const parts: string[] = [];
    const entries = new Map<number, Record<string, unknown>>();
    const done = new Promise<Done | Error>((settle) => (pending = { id, parts, entries, settle }));
    let known: 'last' | 'sent' | null = null;
    if (job.known !== null && job.known === workerText) known = 'last';
    else if (job.known !== null) {
      await postText(target, id, 'expected', job.known);
      known = 'sent';
    }
    target.postMessage({
      type: 'load',
      id,
      kind,
      database: db.name,
      key: job.key,
      known,
      session: job.session,
    } satisfies ToWorker);
    const reply = await done;
    pending = null;
    if (reply instanceof Error) throw reply;
    if (reply.type === 'done') {
      if (reply.ok) throw new Error('The save worker answered out of turn.');
      throw fromWire(reply.error);
    }
    if (reply.same) {
      workerText = job.known;
      return { kind: 'same' };
    }
    const text = joinSlices(parts);
    workerText = text;
    let document = reply.document;
    if (reply.attachments) {
      // The worker keeps these entries: the next save names them by number.
      sent = new WeakMap();
      workerHolds = new Set();
      const list = reply.attachments.map((slot) => {
        if (!('ref' in slot)) return slot.value;
        const entry = entries.get(slot.ref);
        if (!entry) throw new WorkerFailure('A stored book file did not arrive from the save worker.');
        const fields = primitiveFields(entry);
        if (fields) {
          sent.set(entry, { ref: slot.ref, keys: fields.map(([k]) => k), values: fields.map(([, v]) => v) });
          workerHolds.add(slot.ref);
        }
        return entry;
      });
      document = { ...document, notebook: { ...(document.notebook as object), attachments: list } };
    }
    return { kind: 'changed', text, document: document as unknown as VaultDocument, legacy: reply.legacy };
  }

  async function runLoad(job: VaultLoadJob): Promise<VaultLoad> {
    if (closed) throw new Error('Vault is locked');
    // The size of the text this window knows stands for the vault's.
    const large = job.known !== null && job.known.length >= smallSaveChars;
    const target = large ? startWorker() : null;
    if (target) {
      try {
        return await loadInWorker(target, job);
      } catch (error) {
        if (!(error instanceof WorkerFailure)) throw error;
        sent = new WeakMap();
        workerHolds = new Set();
      }
    }
    return loadStoredVault(db, kind, job);
  }

  async function run(job: VaultSaveJob): Promise<string> {
    if (closed) throw new Error('Vault is locked');
    // A save that stores a device key runs here: not every engine can store a
    // key object from a worker, and such saves (a new vault, a restore) are
    // rare and small.
    const target = job.deviceAccess || isSmall(job, smallSaveChars) ? null : startWorker();
    if (target) {
      try {
        return await inWorker(target, job);
      } catch (error) {
        // Repeating the save here is safe even if the worker stored it before
        // it failed: the compare-and-swap then refuses to write twice.
        if (!(error instanceof WorkerFailure) && !isCloneFailure(error)) throw error;
        sent = new WeakMap();
        workerHolds = new Set();
      }
    }
    return sealAndStore(db, kind, job, localCache);
  }

  return {
    save(job) {
      const result = queue.then(() => run(job));
      queue = result.catch(() => undefined);
      return result;
    },
    load(job) {
      const result = queue.then(() => runLoad(job));
      queue = result.catch(() => undefined);
      return result;
    },
    get mode() {
      return workerFailed || !makeWorker ? 'thread' : 'worker';
    },
    close() {
      closed = true;
      worker?.terminate();
      worker = null;
      pending?.settle(new Error('Vault is locked'));
    },
  };
}

/** Whether a save is small enough to seal on this thread without holding it up. */
function isSmall(job: VaultSaveJob, limit: number): boolean {
  let chars = (job.expected?.length ?? 0) + (job.legacyCopy?.length ?? 0);
  const notebook = (job.document as { notebook?: unknown }).notebook;
  const list = isEntryObject(notebook) && Array.isArray(notebook.attachments) ? notebook.attachments : [];
  for (const entry of list) {
    const data = isEntryObject(entry) ? entry.data : undefined;
    chars += typeof data === 'string' ? data.length : limit;
    if (chars >= limit) return false;
  }
  return chars < limit;
}

function sameFields(entry: Record<string, unknown>, known: SentEntry): boolean {
  const keys = Object.keys(entry);
  return (
    keys.length === known.keys.length &&
    keys.every((k, i) => k === known.keys[i] && entry[k] === known.values[i])
  );
}

function isCloneFailure(error: unknown): boolean {
  return error instanceof DOMException && error.name === 'DataCloneError';
}
