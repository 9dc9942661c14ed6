// The change batch an operation produces and its merge into the vault document.
// Pure, so the encrypted backend and tests share one definition of a commit.

import type { Notebook, VaultDocument } from './document-types';
import type { ActivityEntry, OpCall, OpResult } from './engine';
import { appendActivity } from './open';
import { notebookChange } from './ops-notebook';
import { deepEqual } from './state';
import type { TargetLookup } from './bookmarks';
import type { Rec, VaultState } from './types';

export interface CommitBatch {
  put: Rec[];
  del: string[];
  bodies: Array<[string, string]>;
  delBodies: string[];
  activity: ActivityEntry[];
  meta?: { rev: number; writes: number };
}

/** Whether a result must be committed: it changed something, or it may change the notebook. */
export function needsCommit(result: OpResult): boolean {
  return result.changes.length > 0 || result.op.startsWith('kavra.');
}

export function buildBatch(result: OpResult, state: VaultState, storedWrites: number): CommitBatch {
  const batch: CommitBatch = { put: [], del: [], bodies: [], delBodies: [], activity: result.activity };
  for (const change of result.changes) {
    if (change.kind === 'rec') {
      if (change.after) batch.put.push(change.after);
      else batch.del.push(change.id);
    } else if (change.after !== null) batch.bodies.push([change.id, change.after]);
    else batch.delBodies.push(change.id);
  }
  batch.meta = { rev: state.rev, writes: storedWrites + 1 };
  return batch;
}

/**
 * The document after a commit: records and bodies merged in first-insertion order,
 * activity appended, meta merged, and for an operation call its notebook change
 * (computed on the merged document for a book import, on the held one otherwise).
 * Throws the notebook change's refusal. The held document is never changed.
 */
export function mergeCommit(
  held: VaultDocument,
  batch: CommitBatch,
  call?: Pick<OpCall, 'op' | 'args'>,
  lookups: { held?: TargetLookup; merged?: TargetLookup } = {},
): VaultDocument {
  const recs = new Map(held.recs.map((r) => [r.id, r]));
  const bodies = new Map(held.bodies);
  for (const rec of batch.put) recs.set(rec.id, rec);
  for (const id of batch.del) recs.delete(id);
  for (const [id, text] of batch.bodies) bodies.set(id, text);
  for (const id of batch.delBodies) bodies.delete(id);
  const merged: VaultDocument = {
    ...held,
    recs: [...recs.values()],
    bodies: [...bodies.entries()],
    activity: appendActivity(held.activity, batch.activity),
    meta: { ...held.meta, ...batch.meta },
  };
  if (!call) return merged;
  const onMerged = call.op === 'kavra.book.import';
  const lookup = onMerged ? lookups.merged : lookups.held;
  const notebook: Notebook | null = notebookChange(call, onMerged ? merged : held, lookup);
  if (notebook && !deepEqual(notebook, held.notebook)) merged.notebook = notebook;
  return merged;
}
