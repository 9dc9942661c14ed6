// Runs in the benchmark page after the save figures: backup and restore of a
// vault with 0, 8 and 32 MiB of stored books through the window's real vault
// session (VaultSession, the encrypted backend and the save pipeline), and
// the cost a second window adds to one save. The second window is the app
// itself, opened as a note window by the session's own "Open in new window"
// path, so it joins the window session, hears every "changed" and reloads
// the vault as a user's would.
//
// It uses the app's own vault database: the note window reads that one. The
// runners start it in a private browser profile and a private host data
// folder, so no user's vault is in reach.
import { APP } from '../../ui/kit/app';
import { encodeBase64 } from '../../ui/kit/base64';
import { defaultReadingState, newDocument, type VaultDocument } from '../../ui/records/index';
import { createVaultAccess } from '../../ui/vault/access';
import { createEncryptedBackend, type EncryptedBackend } from '../../ui/vault/backend';
import { VaultSession } from '../../ui/vault/session';
import { vaultApi } from '../../ui/vault/session-api';
import { pageEnvironment } from '../../ui/vault/session-events';
import type { SessionEnvironment } from '../../ui/vault/session-types';
import { deriveVaultKey, readCurrent, vaultDatabaseName } from '../../ui/vault/index';
import { watchMainThread } from './watch';

const MiB = 1024 * 1024;
const PASSPHRASE = 'a passphrase for the backup benchmark';
const ROUNDS = 5;
const COMMIT_ROUNDS = 7;
/** Where the app's page is beside this one: a note window opens it. */
const APP_PAGE = '/index.html';
/** The runners put a stall probe into the note window; it answers here. */
const PROBE_CHANNEL = 'quib-bench-peer-probe';

export interface BackupSizeResult {
  attachmentsMiB: number;
  envelopeMiB: number;
  /** One read of `current`, median. */
  readMs: number;
  /** "Back up" with protection on, from the command to the file handed over, median. */
  exportMs: number;
  /** One key derivation, median. */
  deriveMs: number;
  /** One commit of this window on its own, median. */
  commitMs: number;
  /** The restore dialog's submit to the lock, median. */
  restoreMs: number;
  /** The steps of one restore timed one by one. */
  restoreBreakdown: Record<string, number>;
  /** One commit of this window with the note window open, median. */
  peerCommitMs: number;
  exportRuns: number[];
  restoreRuns: number[];
  peerCommitRuns: number[];
  /** The longest main-thread task (Long Tasks API; NaN where the engine has none) and stall, per phase. */
  tasks: Record<'export' | 'restore' | 'commit' | 'peerCommit', { task: number; stall: number }>;
  /** The note window's longest stall of its main thread while this window committed (NaN: no probe). */
  peerStallMs: number;
}

export interface BackupBenchResult {
  engine: string;
  sizes: BackupSizeResult[];
  /** Set when the note window could not be opened: the peer figures are missing. */
  peerError: string;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

function randomBase64(bytes: number): string {
  const out = new Uint8Array(bytes);
  for (let i = 0; i < bytes; i += 65536) crypto.getRandomValues(out.subarray(i, i + 65536));
  return encodeBase64(out);
}

/** A library with `mib` MiB of book files (8 MiB each) and reading states for 200 books. */
function library(mib: number): VaultDocument {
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
  const reading = Object.fromEntries(Array.from({ length: 200 }, (_, i) => [`note:${i}`, state]));
  return { ...seed, notebook: { attachments, history: [], templates: [], views: [], reading } };
}

/** Longest main-thread task and timer stall while `work` runs. */
async function watch<T>(work: () => Promise<T>): Promise<{ value: T; task: number; stall: number }> {
  const { value, longestTask, longestStall } = await watchMainThread(work);
  return { value, task: longestTask, stall: longestStall };
}

async function timed(work: () => Promise<unknown>): Promise<number> {
  const started = performance.now();
  await work();
  return performance.now() - started;
}

function deleteAppDatabase(): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase(vaultDatabaseName(APP.kind));
    request.onsuccess = () => resolve();
    request.onerror = () => reject(new Error('the vault database could not be deleted'));
    request.onblocked = () => reject(new Error('the vault database is still open elsewhere'));
  });
}

/**
 * The page's environment for a session that is not the page's own: a lock
 * reloads nothing (the benchmark starts a new session instead), the address
 * is a private copy, a new window opens the app's page, and a saved file is
 * handed over as a download would be up to the Save dialog: the file given
 * an address. What the dialog and the disk do after that is the user's time
 * and the host's.
 */
function benchEnvironment(): SessionEnvironment & { reloads: number } {
  const page = pageEnvironment(window);
  let href = new URL(APP_PAGE, location.href).href;
  const env = {
    ...page,
    reloads: 0,
    reload: () => {
      env.reloads += 1;
    },
    location: () => href,
    replaceLocation: (next: string) => {
      href = next;
    },
    windows: { ...page.windows, pagePath: () => APP_PAGE },
    saveFile: async (file: Blob) => {
      const url = URL.createObjectURL(new Blob([file], { type: file.type }));
      URL.revokeObjectURL(url);
      return { kind: 'downloaded' as const };
    },
  };
  return env;
}

interface Opened {
  session: VaultSession;
  vault: EncryptedBackend;
  env: ReturnType<typeof benchEnvironment>;
  /** Detaches and closes the backend (not the session). */
  close(): void;
}

/** A window's session, unlocked with the passphrase, with an encrypted backend as its workspace. */
async function unlockedSession(): Promise<Opened> {
  const env = benchEnvironment();
  const session = new VaultSession(vaultApi(), env);
  await session.start();
  if (!session.unlocked.peek()) await session.unlock(PASSPHRASE);
  if (!session.unlocked.peek()) throw new Error(`the vault did not open: ${session.notice.peek()}`);
  const opened: Opened = { session, env, vault: null!, close: () => undefined };
  attachBackend(opened, session.document.peek());
  return opened;
}

/** A new workspace backend holding `document`, in place of the window's last one. */
function attachBackend(opened: Opened, document: VaultDocument): void {
  const { session } = opened;
  opened.close();
  const vault = createEncryptedBackend({
    document,
    save: session.save,
    onChange: (next) => {
      session.document.value = next;
    },
    access: createVaultAccess(session),
  });
  const detach = session.attachWorkspace({
    flush: () => vault.idle(),
    refresh: () => vault.refresh(),
    whenReady: async () => undefined,
    showSettings: () => undefined,
    closeSettings: () => undefined,
  });
  opened.vault = vault;
  opened.close = () => {
    detach();
    vault.close();
  };
}

function closeSession(opened: Opened): void {
  opened.close();
  opened.session.dispose();
}

/** A protected vault holding `document`, stored the way a passphrase-made vault is. */
async function storeProtected(document: VaultDocument): Promise<void> {
  await deleteAppDatabase();
  const api = vaultApi();
  const db = await api.openDatabase();
  const { key, salt } = await api.newVaultKey(PASSPHRASE);
  await api.store(db, { document, key, salt, expected: null, deviceAccess: null });
  api.closeDatabase(db);
}

let commits = 0;
/** One commit: a preference changed, so the whole vault is sealed and written. */
function commit(vault: EncryptedBackend): Promise<void> {
  commits += 1;
  return vault.savePrefs({ ...vault.prefs(), benchCommit: commits });
}

async function probe(type: 'ping' | 'reset' | 'report', waitMs: number): Promise<number | null> {
  const channel = new BroadcastChannel(PROBE_CHANNEL);
  try {
    return await new Promise<number | null>((resolve) => {
      const timer = setTimeout(() => resolve(null), waitMs);
      channel.onmessage = ({ data }: MessageEvent<{ type: string; stall?: number }>) => {
        if (data?.type !== `${type}-answer`) return;
        clearTimeout(timer);
        resolve(typeof data.stall === 'number' ? data.stall : 0);
      };
      channel.postMessage({ type });
    });
  } finally {
    channel.close();
  }
}

/**
 * Waits until no window holds or waits for the vault write lock for 300 ms:
 * the note window reloads each write under that lock once it hears of it,
 * and a commit is timed from a settled state, as a user's next save would be.
 */
async function settled(): Promise<void> {
  const name = `kavra-${APP.kind}-vault-write`;
  for (let quiet = 0; quiet < 3;) {
    const { held = [], pending = [] } = await navigator.locks.query();
    quiet = [...held, ...pending].some((lock) => lock.name === name) ? 0 : quiet + 1;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function measureAlone(
  mib: number,
): Promise<Omit<BackupSizeResult, 'peerCommitMs' | 'peerCommitRuns' | 'peerStallMs'>> {
  const document = library(mib);
  await storeProtected(document);
  let opened = await unlockedSession();
  const api = vaultApi();
  const db = await api.openDatabase();
  const envelope = (await readCurrent(db))!;
  const tasks = {
    export: { task: 0, stall: 0 },
    restore: { task: 0, stall: 0 },
    commit: { task: 0, stall: 0 },
    peerCommit: { task: NaN, stall: NaN },
  };
  const note = (phase: keyof typeof tasks, w: { task: number; stall: number }) => {
    tasks[phase].task = Math.max(tasks[phase].task, w.task);
    tasks[phase].stall = Math.max(tasks[phase].stall, w.stall);
  };

  const reads: number[] = [];
  const exports: number[] = [];
  const derives: number[] = [];
  const commitRuns: number[] = [];
  for (let round = 0; round < COMMIT_ROUNDS; round += 1) {
    reads.push(await timed(() => readCurrent(db)));
    performance.mark(`export-${mib}-start`);
    const exported = await watch(() => timed(() => opened.session.backup.exportBackup(true)));
    performance.mark(`export-${mib}-end`);
    exports.push(exported.value);
    note('export', exported);
    performance.mark(`commit-alone-${mib}-start`);
    const committed = await watch(() => timed(() => commit(opened.vault)));
    performance.mark(`commit-alone-${mib}-end`);
    commitRuns.push(committed.value);
    note('commit', committed);
    derives.push(await timed(() => deriveVaultKey(PASSPHRASE, btoa('sixteen byte slt'))));
  }
  if (opened.session.status.peek() !== 'Backup download started. Check that the file was saved.')
    throw new Error(`the backup did not finish: ${opened.session.notice.peek()}`);

  // Each round: the backup taken above, a later commit so the stored vault
  // differs from it, then the restore dialog's submit with the file.
  const backup = new File([envelope], 'quib-read-bench.kavra', { type: 'application/json' });
  const restores: number[] = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    await commit(opened.vault);
    const { backup: dialog } = opened.session;
    dialog.file.value = backup;
    dialog.passphrase.value = PASSPHRASE;
    dialog.confirmed.value = true;
    const reloads = opened.env.reloads;
    performance.mark(`restore-${mib}-start`);
    const restored = await watch(() => timed(() => dialog.restore()));
    performance.mark(`restore-${mib}-end`);
    if (opened.env.reloads !== reloads + 1 || (await readCurrent(db)) !== envelope)
      throw new Error(`the restore did not complete: ${opened.session.notice.peek()}`);
    restores.push(restored.value);
    note('restore', restored);
    // The lock would reload the page: a new session stands in for it.
    closeSession(opened);
    opened = await unlockedSession();
  }
  closeSession(opened);

  // Where one restore goes: its steps one by one through the save pipeline,
  // on the stored vault the last restore left (which is the backup's text).
  const breakdown: Record<string, number> = {};
  const stored = (await readCurrent(db))!;
  breakdown['open backup'] = await timed(() => api.openBackup(db, backup, PASSPHRASE));
  breakdown['compare stored'] = await timed(() => api.compareStored(db, stored));
  breakdown['safety file'] = await timed(() => api.fileOf(db, stored, 'application/json'));
  breakdown['replace'] = await timed(() => api.replaceWithBackup(db, null));
  api.closeDatabase(db);
  return {
    restoreBreakdown: breakdown,
    attachmentsMiB: mib,
    envelopeMiB: envelope.length / MiB,
    readMs: median(reads),
    exportMs: median(exports),
    deriveMs: median(derives),
    commitMs: median(commitRuns),
    restoreMs: median(restores),
    exportRuns: exports,
    restoreRuns: restores,
    tasks,
  };
}

/** Commits of one window while the app's note window shares the vault, for each size in turn. */
async function measureWithPeer(sizes: number[], results: BackupSizeResult[]): Promise<string> {
  await storeProtected(library(0));
  const opened = await unlockedSession();
  try {
    try {
      await opened.session.openWindow('note:0');
    } catch (error) {
      return error instanceof Error ? error.message : String(error);
    }
    // The runner puts its probe into the new window once it shows.
    const probed = (await probe('ping', 30_000)) !== null;
    for (const mib of sizes) {
      const result = results.find((r) => r.attachmentsMiB === mib)!;
      // The size's library, stored once by this window and reloaded by the other.
      const next = { ...opened.vault.snapshot(), notebook: library(mib).notebook };
      await opened.session.save(next);
      opened.session.windowSession?.changed();
      attachBackend(opened, next);
      await settled();
      const runs: number[] = [];
      let task = 0;
      let stall = 0;
      if (probed) await probe('reset', 5_000);
      for (let round = 0; round < COMMIT_ROUNDS; round += 1) {
        await settled();
        performance.mark(`commit-peer-${mib}-start`);
        const committed = await watch(() => timed(() => commit(opened.vault)));
        performance.mark(`commit-peer-${mib}-end`);
        runs.push(committed.value);
        task = Math.max(task, committed.task);
        stall = Math.max(stall, committed.stall);
      }
      // The other window's reload of the last write counts too.
      await settled();
      const peerStall = probed ? await probe('report', 5_000) : null;
      result.peerCommitRuns = runs;
      result.peerCommitMs = median(runs);
      result.tasks.peerCommit = { task, stall };
      result.peerStallMs = peerStall ?? NaN;
    }
    return '';
  } finally {
    opened.session.windowSession?.lock();
    closeSession(opened);
  }
}

async function run(sizes: number[]): Promise<BackupBenchResult> {
  const results: BackupSizeResult[] = [];
  for (const mib of sizes) {
    results.push({ ...(await measureAlone(mib)), peerCommitMs: NaN, peerCommitRuns: [], peerStallMs: NaN });
  }
  const peerError = await measureWithPeer(sizes, results);
  await deleteAppDatabase().catch(() => undefined);
  return { engine: navigator.userAgent, sizes: results, peerError };
}

(window as unknown as { __backupBench: typeof run }).__backupBench = run;
