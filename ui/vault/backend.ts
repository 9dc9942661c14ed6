import { signal, type ReadonlySignal } from '@preact/signals';
import {
  OpError,
  blobHash,
  buildBatch,
  checkDocument,
  execOp,
  makeState,
  mergeCommit,
  needsCommit,
  resolveRef,
  toOpError,
  type ActivityEntry,
  type CommitBatch,
  type OpCall,
  type SubmitAnswer,
  type VaultDocument,
  type VaultState,
} from '../records';
import type { VaultAccess } from './access';
import { APP } from '../kit/app';

export const BACKEND_CHANNEL = 'kavra-encrypted';

export interface BackendStatus {
  readonly online: boolean;
  readonly pending: number;
  readonly locked: boolean;
  readonly channel: string;
}

export interface ReloadNotice {
  kind: 'reload';
  state: VaultState;
}

export interface BackendOptions {
  document: VaultDocument;
  save(document: VaultDocument): Promise<void>;
  onChange(document: VaultDocument, fromStorage: boolean): void;
  access: VaultAccess<VaultDocument>;
}

export const LOCKED_MESSAGE = 'Vault is locked';
const CONFLICT_MESSAGE = 'This note changed while you were editing. Your draft is still available.';

const STATUS: BackendStatus = Object.freeze({
  online: true,
  pending: 0,
  locked: false,
  channel: BACKEND_CHANNEL,
});

function lockedError(): OpError {
  return new OpError('locked', LOCKED_MESSAGE);
}

/**
 * The encrypted local backend: the one door through which this window's
 * operations, preference saves and reloads reach the vault. Everything runs
 * through one promise queue, so writes happen strictly one after another.
 */
export function createEncryptedBackend(options: BackendOptions) {
  const { save, onChange, access } = options;
  let document: VaultDocument | null = detached(options.document);
  let state: VaultState = stateOf(document);
  let closed = false;
  let tail: Promise<unknown> = Promise.resolve();
  const remotes = new Set<(notice: ReloadNotice) => void>();
  const status: ReadonlySignal<BackendStatus> = signal(STATUS);

  const held = (): VaultDocument => {
    if (closed || !document) throw lockedError();
    return document;
  };

  function enqueue<T>(task: () => Promise<T>): Promise<T> {
    const run = tail.then(task, task);
    tail = run.then(
      () => undefined,
      () => undefined,
    );
    return run;
  }

  /** Runs a task against the freshest stored vault when other windows share it. */
  async function fresh<T>(task: () => Promise<T>): Promise<T> {
    held();
    if (!access.enabled) return task();
    return access.run(async () => {
      const loaded = await access.load();
      const current = held();
      if (loaded) adopt(loaded, current);
      return task();
    });
  }

  function adopt(loaded: VaultDocument, current: VaultDocument): void {
    checkDocument(loaded, APP.kind);
    const changed =
      loaded.meta.rev !== current.meta.rev ||
      JSON.stringify(loaded.recs) !== JSON.stringify(current.recs) ||
      JSON.stringify(loaded.bodies) !== JSON.stringify(current.bodies);
    // A freshly opened document that nobody else holds: taken as it is, since
    // copying it would copy every stored book on this thread.
    document = loaded;
    onChange(document, true);
    if (!changed) return;
    state = stateOf(document);
    const notice: ReloadNotice = { kind: 'reload', state };
    for (const listener of [...remotes]) listener(notice);
  }

  // The save itself checks the whole document before anything is written (in
  // the save worker, or here when sealing runs on this thread); checking it
  // here as well would cost the window a scan of every book on each save.
  // A refusal leaves the held document as it was.
  async function persist(next: VaultDocument): Promise<void> {
    held();
    await save(next);
    document = next;
    onChange(next, false);
    if (access.enabled) {
      try {
        access.changed();
      } catch {
        // The other windows pick the write up at their next reload anyway.
      }
    }
  }

  async function commit(batch: CommitBatch, before?: () => void, call?: OpCall): Promise<void> {
    const merged = mergeCommit(held(), batch, call);
    before?.();
    await persist(merged);
  }

  async function apply(call: OpCall): Promise<SubmitAnswer> {
    const doc = held();
    if (call.op === 'body.set') checkBase(state, call.args);
    const { state: next, result } = execOp(state, call, { now: call.at, actor: call.actor });
    if (needsCommit(result)) await commit(buildBatch(result, next, doc.meta.writes), undefined, call);
    if (closed) throw lockedError();
    state = next;
    return { status: 'applied', result, state: next };
  }

  const adapter = {
    name: BACKEND_CHANNEL,
    load() {
      const doc = held();
      return structuredClone({ recs: doc.recs, bodies: doc.bodies, meta: doc.meta });
    },
    commit,
    async setMeta(patch: Partial<VaultDocument['meta']>, before?: () => void): Promise<void> {
      const doc = held();
      before?.();
      await persist({ ...doc, meta: { ...doc.meta, ...patch } });
    },
    getMeta() {
      return structuredClone(held().meta);
    },
    activityFor(subject: string, n: number): ActivityEntry[] {
      const out: ActivityEntry[] = [];
      const log = held().activity;
      for (let i = log.length - 1; i >= 0 && out.length < n; i--) {
        const entry = log[i];
        if (entry && entry.subject === subject) out.push(structuredClone(entry));
      }
      return out;
    },
    allActivity(): ActivityEntry[] {
      return structuredClone(held().activity);
    },
  };

  const backend = {
    kind: 'local' as const,
    status,
    async init() {
      const doc = held();
      return { state, activity: doc.activity.length };
    },
    /** Runs one operation call; never throws: every failure comes back as a rejection. */
    submit(call: OpCall): Promise<SubmitAnswer> {
      if (closed) return Promise.resolve({ status: 'rejected', error: lockedError() });
      return enqueue(() => fresh(() => apply(call))).catch((error: unknown) => ({
        status: 'rejected' as const,
        error: toOpError(error),
      }));
    },
    onRemote(listener: (notice: ReloadNotice) => void): () => void {
      remotes.add(listener);
      return () => remotes.delete(listener);
    },
    loadBody(id: string): string {
      return state.bodies.get(id) ?? '';
    },
    activity(subject: string): ActivityEntry[] {
      return adapter.activityFor(subject, 10);
    },
  };

  return {
    backend,
    adapter,
    snapshot: (): VaultDocument => structuredClone(held()),
    prefs: (): Record<string, unknown> => structuredClone(held().prefs),
    /** Stores preferences; in a shared vault only the keys that differ from `base` are merged in. */
    async savePrefs(
      next: Readonly<Record<string, unknown>>,
      base: Readonly<Record<string, unknown>> = held().prefs,
    ): Promise<void> {
      const changes = changedKeys(base, next);
      return enqueue(() =>
        fresh(async () => {
          const doc = held();
          let prefs: Record<string, unknown>;
          if (access.enabled) {
            prefs = structuredClone(doc.prefs);
            for (const [key, value] of changes) {
              if (value === undefined) delete prefs[key];
              else prefs[key] = value;
            }
          } else {
            prefs = structuredClone({ ...next });
          }
          await persist({ ...doc, prefs });
        }),
      );
    },
    /** Picks up another window's write (an empty task through the fresh-vault path). */
    refresh: (): Promise<void> => enqueue(() => fresh(async () => undefined)),
    /** Waits until every queued task, including ones queued meanwhile, has settled. */
    idle: async (): Promise<void> => {
      let seen: Promise<unknown>;
      do {
        seen = tail;
        await seen;
      } while (seen !== tail);
    },
    close(): void {
      closed = true;
      state = makeState([]);
      document = null;
    },
  };
}

export type EncryptedBackend = ReturnType<typeof createEncryptedBackend>;

/**
 * A copy of everything the window may go on to change, sharing the stored
 * book files: those entries are replaced, never edited, and the save worker
 * recognises an entry it already holds only as the same object.
 */
function detached(doc: VaultDocument): VaultDocument {
  const attachments = doc.notebook?.attachments;
  if (!doc.notebook || !attachments) return structuredClone(doc);
  const copy = structuredClone({ ...doc, notebook: { ...doc.notebook, attachments: [] } });
  return { ...copy, notebook: { ...copy.notebook, attachments: [...attachments] } };
}

function stateOf(doc: VaultDocument): VaultState {
  return makeState(doc.recs, doc.bodies, doc.meta.rev);
}

/** Refuses a `body.set` whose editor started from another version of the body. */
function checkBase(state: VaultState, args: Record<string, unknown>): void {
  if (args['base'] === undefined) return;
  const given = typeof args['id'] === 'string' ? args['id'] : '';
  const id = resolveRef(state, given)?.id ?? given;
  if (args['base'] !== blobHash(state.bodies.get(id) ?? '')) throw new OpError('conflict', CONFLICT_MESSAGE);
}

/** Keys whose JSON differs between two preference objects, with a copy of the new value (undefined: delete). */
function changedKeys(
  base: Readonly<Record<string, unknown>>,
  next: Readonly<Record<string, unknown>>,
): [string, unknown][] {
  const keys = new Set([...Object.keys(base), ...Object.keys(next)]);
  const out: [string, unknown][] = [];
  for (const key of keys) {
    const after = Object.hasOwn(next, key) ? next[key] : undefined;
    const before = Object.hasOwn(base, key) ? base[key] : undefined;
    if (JSON.stringify(before) !== JSON.stringify(after)) {
      out.push([key, after === undefined ? undefined : structuredClone(after)]);
    }
  }
  return out;
}
