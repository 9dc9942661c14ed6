// An unencrypted backend that keeps the vault document in memory and follows the
// submit steps every backend must: one call at a time, the body base check, the
// engine, the commit batch merged into the document and checked as a whole, and
// only then the new state. Used by tests of the dispatcher and the operations.

import { buildBatch, mergeCommit, needsCommit } from '../commit';
import type { OpBackend, SubmitAnswer } from '../dispatch';
import { checkDocument } from '../document';
import type { VaultDocument } from '../document-types';
import { execOp, type OpCall } from '../engine';
import { OpError, toOpError } from '../errors';
import { resolveRef } from '../lookups';
import { blobHash } from '../sha1';
import { makeState } from '../state';
import type { VaultState } from '../types';

export interface MemoryBackend extends OpBackend {
  readonly document: VaultDocument;
  readonly state: VaultState;
  /** Number of commits made (successful saves). */
  readonly commits: number;
  close(): void;
}

export function stateOfDocument(doc: VaultDocument): VaultState {
  return makeState(doc.recs, doc.bodies, doc.meta.rev);
}

export function createMemoryBackend(initial: VaultDocument): MemoryBackend {
  let document: VaultDocument = structuredClone(initial);
  let state = stateOfDocument(document);
  let closed = false;
  let commits = 0;
  let queue: Promise<unknown> = Promise.resolve();

  const submitNow = (call: OpCall): SubmitAnswer => {
    if (closed) return { status: 'rejected', error: new OpError('locked', 'Vault is locked') };
    if (call.op === 'body.set' && call.args.base !== undefined) {
      const id = String(call.args.id);
      const rec = resolveRef(state, id);
      const current = rec ? (state.bodies.get(rec.id) ?? '') : '';
      if (call.args.base !== blobHash(current)) {
        return {
          status: 'rejected',
          error: new OpError(
            'conflict',
            'This note changed while you were editing. Your draft is still available.',
          ),
        };
      }
    }
    try {
      const out = execOp(state, call, { now: call.at, actor: call.actor });
      if (needsCommit(out.result)) {
        const batch = buildBatch(out.result, out.state, document.meta.writes);
        const merged = mergeCommit(document, batch, call);
        checkDocument(merged);
        document = merged;
        commits++;
      }
      state = out.state;
      return { status: 'applied', result: out.result, state };
    } catch (error) {
      return { status: 'rejected', error: toOpError(error) };
    }
  };

  return {
    get document() {
      return document;
    },
    get state() {
      return state;
    },
    get commits() {
      return commits;
    },
    close() {
      closed = true;
    },
    submit(call) {
      const next = queue.then(() => submitNow(call));
      queue = next.catch(() => undefined);
      return next;
    },
  };
}
