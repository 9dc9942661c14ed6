// Runs in the browser page that run.ts opens. One reading-position commit of a
// vault with 0, 8 and 32 MiB of stored books, end to end (document to stored
// envelope), against the floor of one bare IndexedDB read-compare-write of a
// string of the same size; the longest main-thread stall during the commits;
// and the unlock derivation.
import {
  checkSealable,
  compareAndSwapWrite,
  createVaultWriter,
  deriveVaultKey,
  encodePlaintext,
  AttachmentBytesCache,
  readCurrent,
  sealPlaintext,
  serializeEnvelope,
  openVaultDatabaseNamed,
} from '../../ui/vault/index';
import { encodeBase64 } from '../../ui/kit/base64';
import { bareReadCompareWrite } from './floor';
import { watchMainThread } from './watch';
import { defaultReadingState, newDocument } from '../../ui/records/index';
// The backup and second-window figures live on this page too (window.__backupBench).
import './backup';

const KIND = 'read';
// A database of its own, so the benchmark never touches a real vault.
const DATABASE = 'kavra-read-bench-v1';
const FLOOR_DATABASE = 'kavra-read-bench-floor-v1';
const MiB = 1024 * 1024;
const ROUNDS = 7;
/**
 * Rounds for a vault without books: a commit of a few milliseconds needs
 * many for a steady median. With 15, the median of commit and floor each
 * moved by a tenth of a millisecond from one run to the next, and their
 * ratio by about 0.1.
 */
const SMALL_ROUNDS = 40;
/**
 * Commits (and floors) timed together in one round for a vault without
 * books: WebKit reports time in whole milliseconds, which is as coarse as
 * one such commit, so a round times ten and counts their mean.
 */
const SMALL_BATCH = 10;
/**
 * Rounds run first and not timed for a vault without books: its commit is
 * short enough that the first rounds mostly time the engine compiling the
 * save's code (their commits run a third slower than later ones). Their
 * tasks still count towards the longest.
 */
const SMALL_WARMUP = 3;

export interface SizeResult {
  attachmentsMiB: number;
  envelopeMiB: number;
  commitMs: number;
  commitRuns: number[];
  floorMainMs: number;
  floorWorkerMs: number;
  longestTaskMs: number;
  longestStallMs: number;
  /** The longest stall of each round. */
  stallRuns: number[];
  breakdown: Record<string, number>;
}

export interface BenchResult {
  engine: string;
  unlockMs: number;
  mode: string;
  sizes: SizeResult[];
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

function randomBase64(bytes: number): string {
  const out = new Uint8Array(bytes);
  for (let i = 0; i < bytes; i += 65536) crypto.getRandomValues(out.subarray(i, i + 65536));
  return encodeBase64(out);
}

async function deleteDatabase(): Promise<void> {
  for (const name of [DATABASE, FLOOR_DATABASE]) {
    await new Promise<void>((resolve) => {
      const request = indexedDB.deleteDatabase(name);
      request.onsuccess = request.onerror = request.onblocked = () => resolve();
    });
  }
}

/**
 * A new vault with reading states for `books` books and `mib` MiB of book
 * files (8 MiB each); `at(offset)` is that library with the first book read
 * to `offset`, as one reading-position commit leaves it.
 */
function library(mib: number, books = 200) {
  const perFile = 8 * MiB;
  const attachments = Array.from({ length: Math.ceil((mib * MiB) / perFile) }, (_, i) => {
    const size = Math.min(perFile, mib * MiB - i * perFile);
    return {
      id: `book-${i.toString(16).padStart(64, '0')}`,
      note: `note:${i}`,
      name: `book ${i}.pdf`,
      mime: 'application/pdf',
      size,
      data: randomBase64(size),
      added: '2026-12-14T06:00:00.000Z',
    };
  });
  const seed = newDocument();
  const state = { ...defaultReadingState(), total: 40 };
  const reading = Object.fromEntries(Array.from({ length: books }, (_, i) => [`note:${i}`, state]));
  return (offset: number) => ({
    ...seed,
    meta: { ...seed.meta, rev: Math.round(offset * 1000) },
    notebook: {
      attachments,
      history: [],
      templates: [],
      views: [],
      reading: { ...reading, 'note:0': { ...state, section: 3, offset } },
    },
  });
}

/** Writes `next` one after another over `expected` in the worker; resolves with the time of them all. */
function floorInWorker(worker: Worker, expected: string, next: string[]): Promise<number> {
  return new Promise((resolve, reject) => {
    worker.onmessage = ({ data }: MessageEvent<{ ms: number } | { error: string }>) =>
      'ms' in data ? resolve(data.ms) : reject(new Error(data.error));
    worker.postMessage({ database: FLOOR_DATABASE, expected, next });
  });
}

/** A distinct string of the same length, as a fresh envelope would be. */
function variant(text: string, round: number): string {
  return String(round % 10) + text.slice(1);
}

async function measureSize(mib: number, key: CryptoKey, salt: string): Promise<SizeResult> {
  await deleteDatabase();
  const db = await openVaultDatabaseNamed(DATABASE);
  const docAt = library(mib);
  const writer = createVaultWriter({ kind: KIND, db });
  let text = await writer.save({ document: docAt(0), key, salt, expected: null });

  // The floor runs in a database of its own, on a string of the envelope's
  // length, and alternates with the commits so that both see the same
  // machine: the same read-compare-write transaction with nothing around
  // it, in a worker (where the pipeline writes) and on this thread.
  const floorDb = await openVaultDatabaseNamed(FLOOR_DATABASE);
  let floorText = variant(text, 0);
  await compareAndSwapWrite(floorDb, await readCurrent(floorDb), floorText);
  const floorWorker = new Worker(new URL('./floor.worker.ts', import.meta.url), { type: 'module' });

  const commitRuns: number[] = [];
  const stallRuns: number[] = [];
  const floorsMain: number[] = [];
  const floorsWorker: number[] = [];
  let longestTask = 0;
  let longestStall = 0;
  const rounds = mib === 0 ? SMALL_ROUNDS : ROUNDS;
  const batch = mib === 0 ? SMALL_BATCH : 1;
  const warmup = mib === 0 ? SMALL_WARMUP : 0;
  let written = 0;
  for (let round = 1 - warmup; round <= rounds; round += 1) {
    const timed = round >= 1;
    // A reading offset lies within 0–1: the count wraps rather than pass 1.
    const documents = Array.from({ length: batch }, () => docAt(((written += 1) % 1000) / 1000));
    performance.mark(`commit-${mib}-start`);
    const watched = await watchMainThread(async () => {
      const started = performance.now();
      for (const document of documents) text = await writer.save({ document, key, salt, expected: text });
      return (performance.now() - started) / batch;
    });
    performance.mark(`commit-${mib}-end`);
    // The floor starts in a task of its own, outside the traced commit.
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (timed) commitRuns.push(watched.value);
    longestTask = Math.max(longestTask, watched.longestTask);
    longestStall = Math.max(longestStall, watched.longestStall);
    stallRuns.push(watched.longestStall);

    // The floors run under the same watch as the commit, so that its timer
    // and observer weigh on both alike.
    let texts = Array.from({ length: batch }, () => variant(floorText, (written += 1)));
    const inWorker = await watchMainThread(() => floorInWorker(floorWorker, floorText, texts));
    if (timed) floorsWorker.push(inWorker.value / batch);
    floorText = texts.at(-1)!;
    texts = Array.from({ length: batch }, () => variant(floorText, (written += 1)));
    const onMain = await watchMainThread(async () => {
      const started = performance.now();
      for (const next of texts) {
        await bareReadCompareWrite(floorDb, floorText, next);
        floorText = next;
      }
      return (performance.now() - started) / batch;
    });
    if (timed) floorsMain.push(onMain.value);
  }
  writer.close();
  floorWorker.terminate();
  floorDb.close();
  const stored = (await readCurrent(db))!;

  // Where the time of one uncached save goes, on this thread.
  const document = docAt(0.5);
  const breakdown: Record<string, number> = {};
  let t = performance.now();
  const lap = (name: string) => {
    const now = performance.now();
    breakdown[name] = now - t;
    t = now;
  };
  checkSealable(document, KIND);
  lap('check');
  JSON.stringify(document);
  lap('JSON.stringify');
  const plain = encodePlaintext(document);
  lap('stringify+encode');
  const cache = new AttachmentBytesCache();
  encodePlaintext(document, cache);
  t = performance.now();
  encodePlaintext(docAt(0.6), cache);
  lap('encode with cache');
  const envelope = await sealPlaintext(plain, key, salt, KIND);
  lap('encrypt+base64');
  const envelopeText = serializeEnvelope(envelope);
  lap('envelope text');
  await compareAndSwapWrite(db, stored, envelopeText);
  lap('write');
  await readCurrent(db);
  lap('read back');
  db.close();
  await deleteDatabase();
  return {
    attachmentsMiB: mib,
    envelopeMiB: text.length / MiB,
    commitMs: median(commitRuns),
    commitRuns,
    floorMainMs: median(floorsMain),
    floorWorkerMs: median(floorsWorker),
    longestTaskMs: longestTask,
    longestStallMs: longestStall,
    stallRuns,
    breakdown,
  };
}

async function run(sizes: number[]): Promise<BenchResult> {
  const salt = encodeBase64(crypto.getRandomValues(new Uint8Array(16)));
  const started = performance.now();
  const key = await deriveVaultKey('a passphrase for the benchmark', salt);
  const unlockMs = performance.now() - started;
  const results: SizeResult[] = [];
  for (const mib of sizes) results.push(await measureSize(mib, key, salt));
  const probe = createVaultWriter({ kind: KIND, db: await openVaultDatabaseNamed(DATABASE) });
  const mode = probe.mode;
  probe.close();
  await deleteDatabase();
  return { engine: navigator.userAgent, unlockMs, mode, sizes: results };
}

(window as unknown as { __vaultBench: typeof run }).__vaultBench = run;
document.getElementById('status')!.textContent = 'ready';
