import { nextTask, workSlices } from '../kit/work-slices';
import { noteCheckedAttachment, type VaultDocument } from '../records/base';
import { loadStoredVault, type VaultLoad, type VaultLoadJob } from './load-job';
import { AttachmentBytesCache } from './plaintext';
import {
  RESTORE_MESSAGES,
  resealText,
  RestoreJob,
  type BackupProof,
  type StoredComparison,
} from './restore-job';
import { sealAndStore, type VaultSaveJob } from './seal-job';
import {
  fromWire,
  joinSlices,
  slices,
  type AttachmentSlot,
  type FromWorker,
  type ToWorker,
} from './seal-protocol';
import { compareAndSwapWrite, type DeviceAccess } from './storage';

export type { VaultSaveJob } from './seal-job';
export type { VaultLoad, VaultLoadJob } from './load-job';
export type { BackupProof, StoredComparison } from './restore-job';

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
  /**
   * A restore's first step: reads the backup file once and proves it with
   * the passphrase; the text read is kept for the restore's write. In the
   * worker wherever there is one, so a large backup never crosses this thread.
   */
  openBackup(file: Blob, passphrase: string): Promise<BackupProof>;
  /** Compares the stored vault with `known` (null: this window holds none) for the restore. */
  compareStored(known: string | null): Promise<StoredComparison>;
  /**
   * The restore's one compare-and-swap: the proven backup text in place of
   * the text `compareStored` found ('same' or 'none'); resolves with the text
   * now stored.
   */
  replaceWithBackup(deviceAccess: DeviceAccess | null): Promise<string>;
  /** A file holding `text`; a large text is made into one in the worker. */
  fileOf(text: string, mime: string): Promise<Blob>;
  /**
   * A file holding the vault of envelope `text` (opened with `key`) sealed
   * again under `next`; a large vault is opened and sealed in the worker.
   */
  resealFile(text: string, key: CryptoKey, next: DeviceAccess, mime: string): Promise<Blob>;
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

type Done = Exclude<FromWorker, { type: 'text' | 'entry' }>;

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
  /** Where the restore in progress holds its backup; null: none opened. */
  let restoreIn: 'worker' | 'thread' | null = null;
  const localRestore = new RestoreJob();
  /** The text `compareStored` found stored (null: none); undefined: not compared, or not writable. */
  let compared: string | null | undefined = undefined;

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
    if (reply.type !== 'done') throw new Error('The save worker answered out of turn.');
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
    if (reply.type !== 'loaded') {
      if (reply.type === 'done' && !reply.ok) throw fromWire(reply.error);
      throw new Error('The save worker answered out of turn.');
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
        // The worker checked the vault it opened: scanning megabytes of book
        // data again would hold up this window for no gain.
        noteCheckedAttachment(entry);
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

  /** Posts what `post` sends and waits for the worker's answer to request `id`; a failure it reports is thrown. */
  async function exchange(
    id: number,
    post: () => Promise<void> | void,
  ): Promise<{ reply: Done; parts: string[] }> {
    const parts: string[] = [];
    const done = new Promise<Done | Error>((settle) => (pending = { id, parts, entries: new Map(), settle }));
    try {
      await post();
    } catch (error) {
      pending?.settle(error instanceof Error ? error : new Error(String(error)));
    }
    const reply = await done;
    pending = null;
    if (reply instanceof Error) throw reply;
    if (reply.type === 'done' && !reply.ok) throw fromWire(reply.error);
    return { reply, parts };
  }

  /** Names `text` for the worker: its own last text, or sent along in slices. */
  async function postKnown(target: Worker, id: number, text: string | null): Promise<'last' | 'sent' | null> {
    if (text === null) return null;
    if (text === workerText) return 'last';
    await postText(target, id, 'expected', text);
    return 'sent';
  }

  const outOfTurn = () => new Error('The save worker answered out of turn.');

  function restoreWorker(): Worker {
    if (!worker) throw new WorkerFailure('The save worker stopped.');
    return worker;
  }

  async function runOpenBackup(file: Blob, passphrase: string): Promise<BackupProof> {
    if (closed) throw new Error('Vault is locked');
    restoreIn = null;
    compared = undefined;
    localRestore.clear();
    const target = startWorker();
    if (target) {
      try {
        const id = nextId++;
        const { reply } = await exchange(id, () =>
          target.postMessage({ type: 'restore-open', id, kind, file, passphrase } satisfies ToWorker),
        );
        if (reply.type !== 'proved') throw outOfTurn();
        restoreIn = 'worker';
        return { salt: reply.salt, key: reply.key };
      } catch (error) {
        if (!(error instanceof WorkerFailure)) throw error;
      }
    }
    const proof = await localRestore.open(file, passphrase, kind);
    restoreIn = 'thread';
    return proof;
  }

  async function runCompareStored(known: string | null): Promise<StoredComparison> {
    if (closed) throw new Error('Vault is locked');
    compared = undefined;
    let result: StoredComparison;
    if (restoreIn === 'worker') {
      const target = restoreWorker();
      const id = nextId++;
      const { reply } = await exchange(id, async () => {
        const slot = await postKnown(target, id, known);
        target.postMessage({
          type: 'restore-compare',
          id,
          database: db.name,
          known: slot,
        } satisfies ToWorker);
      });
      if (reply.type !== 'compared') throw outOfTurn();
      result = reply.result;
      if (result === 'same') workerText = known;
    } else if (restoreIn === 'thread') result = await localRestore.compare(db, known);
    else throw new Error(RESTORE_MESSAGES.notProven);
    if (result !== 'other') compared = result === 'same' ? known : null;
    return result;
  }

  async function runReplaceWithBackup(deviceAccess: DeviceAccess | null): Promise<string> {
    if (closed) throw new Error('Vault is locked');
    const where = restoreIn;
    const expected = compared;
    restoreIn = null;
    compared = undefined;
    if (where === 'thread') return localRestore.write(db, deviceAccess);
    if (where !== 'worker') throw new Error(RESTORE_MESSAGES.notProven);
    if (expected === undefined) throw new Error(RESTORE_MESSAGES.notChecked);
    const target = restoreWorker();
    const id = nextId++;
    if (deviceAccess) {
      // The device key is stored from this thread (see `run`): the text comes here for the write.
      const { parts } = await exchange(id, () =>
        target.postMessage({ type: 'restore-text', id } satisfies ToWorker),
      );
      const text = joinSlices(parts);
      await compareAndSwapWrite(db, expected, text, null, deviceAccess);
      return text;
    }
    const { parts } = await exchange(id, () =>
      target.postMessage({ type: 'restore-write', id, database: db.name } satisfies ToWorker),
    );
    workerText = joinSlices(parts);
    return workerText;
  }

  /**
   * Makes a file of `text` in the save worker when the text is large or the
   * worker holds it already: a file of tens of megabytes of text blocks a
   * thread for a good part of a second in some engines, and sealing a vault
   * again costs as much as a save. Small texts, or a failed worker, are made
   * into a file `here`.
   */
  async function fileFromText(
    text: string,
    request: (id: number, known: 'last' | 'sent') => Extract<ToWorker, { type: 'file' | 'reseal' }>,
    here: () => Promise<Blob>,
  ): Promise<Blob> {
    if (closed) throw new Error('Vault is locked');
    const target = text === workerText || text.length >= smallSaveChars ? startWorker() : null;
    if (target) {
      try {
        const id = nextId++;
        const { reply } = await exchange(id, async () => {
          const known = (await postKnown(target, id, text)) ?? 'sent';
          target.postMessage(request(id, known));
        });
        if (reply.type !== 'file') throw outOfTurn();
        workerText = text;
        return reply.file;
      } catch (error) {
        if (!(error instanceof WorkerFailure)) throw error;
      }
    }
    return here();
  }

  const runFileOf = (text: string, mime: string) =>
    fileFromText(
      text,
      (id, known) => ({ type: 'file', id, known, mime }),
      async () => new Blob([text], { type: mime }),
    );

  const runResealFile = (text: string, key: CryptoKey, next: DeviceAccess, mime: string) =>
    fileFromText(
      text,
      (id, known) => ({ type: 'reseal', id, kind, known, key, next, mime }),
      async () => new Blob([await resealText(text, key, next, kind)], { type: mime }),
    );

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

  function inTurn<T>(task: () => Promise<T>): Promise<T> {
    const result = queue.then(task);
    queue = result.catch(() => undefined);
    return result;
  }

  return {
    save: (job) => inTurn(() => run(job)),
    load: (job) => inTurn(() => runLoad(job)),
    openBackup: (file, passphrase) => inTurn(() => runOpenBackup(file, passphrase)),
    compareStored: (known) => inTurn(() => runCompareStored(known)),
    replaceWithBackup: (deviceAccess) => inTurn(() => runReplaceWithBackup(deviceAccess)),
    fileOf: (text, mime) => inTurn(() => runFileOf(text, mime)),
    resealFile: (text, key, next, mime) => inTurn(() => runResealFile(text, key, next, mime)),
    get mode() {
      return workerFailed || !makeWorker ? 'thread' : 'worker';
    },
    close() {
      closed = true;
      restoreIn = null;
      compared = undefined;
      localRestore.clear();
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
