import type { VaultDocumentChecks } from './document-checks';
import { AttachmentBytesCache } from './plaintext';
import { sealCheckedAndStore, type VaultSaveJob } from './seal-job';
import type { AttachmentSlot, SealReply, SealRequest } from './seal-protocol';
import { VaultStorageError } from './storage';

export type { VaultSaveJob } from './seal-job';

export interface VaultWriterOptions {
  kind: string;
  /** The window's open vault database, used when saving on this thread. */
  db: IDBDatabase;
  checks: VaultDocumentChecks;
  /**
   * Where sealing runs: a worker made by this factory, or (null) this
   * thread. Defaults to the module worker wherever workers exist.
   */
  worker?: (() => Worker) | null;
}

export interface VaultWriter {
  /**
   * Checks, seals and stores `job.document` with a compare-and-swap against
   * `job.expected`; resolves with the envelope text now stored. Jobs run one
   * after another in the order they were given.
   */
  save(job: VaultSaveJob): Promise<string>;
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

interface SentEntry {
  ref: number;
  keys: string[];
  values: unknown[];
}

/** The worker could not load or died; the save is repeated on this thread. */
class WorkerFailure extends Error {}

function isEntryObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The save pipeline. With a worker, the window's share of a save is the
 * document check and posting the document without its stored book files
 * (which the worker already holds); serialising, encoding, encrypting and
 * the IndexedDB write happen in the worker. Without one, the same steps run
 * here and store the same envelope format.
 */
export function createVaultWriter(options: VaultWriterOptions): VaultWriter {
  const { kind, db, checks } = options;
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
  let lastText: string | null = null;
  let pending: { id: number; settle: (reply: SealReply | Error) => void } | null = null;

  function startWorker(): Worker | null {
    if (workerFailed || !makeWorker) return null;
    if (worker) return worker;
    try {
      worker = makeWorker();
    } catch {
      workerFailed = true;
      return null;
    }
    worker.onmessage = (event: MessageEvent<SealReply>) => {
      if (pending && event.data.id === pending.id) pending.settle(event.data);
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

  function slotsFor(document: object): { slots: AttachmentSlot[] | null; posted: Record<string, unknown> } {
    const doc = document as Record<string, unknown>;
    const notebook = doc.notebook;
    if (!isEntryObject(notebook) || !Array.isArray(notebook.attachments)) return { slots: null, posted: doc };
    const slots = (notebook.attachments as unknown[]).map((entry): AttachmentSlot => {
      if (!isEntryObject(entry)) return { value: entry };
      const known = sent.get(entry);
      if (known && workerHolds.has(known.ref) && sameFields(entry, known)) return { ref: known.ref };
      const fields = Object.entries(entry);
      const ref = nextRef++;
      // Entries are only ever replaced, not edited; one that holds nested
      // objects could be edited unseen, so it is never taken as unchanged.
      if (fields.every(([, v]) => v === null || typeof v !== 'object')) {
        sent.set(entry, { ref, keys: fields.map(([k]) => k), values: fields.map(([, v]) => v) });
      }
      return { ref, entry };
    });
    return { slots, posted: { ...doc, notebook: { ...notebook, attachments: [] } } };
  }

  async function inWorker(target: Worker, job: VaultSaveJob, retried = false): Promise<string> {
    const { slots, posted } = slotsFor(job.document);
    const request: SealRequest = {
      id: nextId++,
      kind,
      document: posted,
      attachments: slots,
      key: job.key,
      salt: job.salt,
      expected: job.expected !== null && job.expected === lastText ? { last: true } : job.expected,
      legacyCopy: job.legacyCopy ?? null,
      setsDeviceAccess: job.deviceAccess !== undefined,
      deviceAccess: job.deviceAccess ?? null,
    };
    const reply = await new Promise<SealReply | Error>((settle) => {
      pending = { id: request.id, settle };
      try {
        target.postMessage(request);
      } catch (error) {
        // A document holding something that cannot be cloned is sealed here.
        settle(error instanceof Error ? error : new Error(String(error)));
      }
    });
    pending = null;
    if (reply instanceof Error) throw reply;
    if (reply.ok) {
      workerHolds = new Set(slots?.flatMap((slot) => ('ref' in slot ? [slot.ref] : [])));
      lastText = reply.text;
      return reply.text;
    }
    if (reply.missingRef && !retried) {
      sent = new WeakMap();
      workerHolds = new Set();
      return inWorker(target, job, true);
    }
    if (slots && !reply.missingRef) {
      workerHolds = new Set(slots.flatMap((slot) => ('ref' in slot ? [slot.ref] : [])));
    }
    throw replyError(reply);
  }

  async function run(job: VaultSaveJob): Promise<string> {
    if (closed) throw new Error('Vault is locked');
    checks.checkDocument(job.document, kind);
    const target = startWorker();
    if (target) {
      try {
        return await inWorker(target, job);
      } catch (error) {
        // Repeating the save here is safe even if the worker stored it before
        // it failed: the compare-and-swap then refuses to write twice.
        if (!(error instanceof WorkerFailure) && !isCloneFailure(error)) throw error;
      }
    }
    const text = await sealCheckedAndStore(db, kind, job, localCache);
    lastText = text;
    return text;
  }

  return {
    save(job) {
      const result = queue.then(() => run(job));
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

function replyError(reply: Extract<SealReply, { ok: false }>): Error {
  if (reply.name === 'VaultStorageError') return new VaultStorageError(reply.message, reply.conflict);
  const error = new Error(reply.message);
  error.name = reply.name;
  return error;
}
