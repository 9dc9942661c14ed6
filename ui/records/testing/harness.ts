// Running operations in tests, with the checks every call must pass: a success's
// net changes applied to the old state give the new state, and a refusal leaves
// the old state exactly as it was.

import { expect } from 'vitest';
import { defineOp, execOp, opDef, type OpResult } from '../engine';
import { OpError } from '../errors';
import '../index';
import { newDocument } from '../open';
import { applyChanges, makeState } from '../state';
import type { Actor, Rec, VaultState } from '../types';

export const AT = '2026-12-14T10:00:00';
export const OWNER: Actor = { who: 'vantel', device: 'desk' };

let counter = 0;

// Sets up states no public operation makes (archived books, odd folders) while still
// going through the engine's checks.
if (!opDef('test.patch')) {
  defineOp<{ id: string; fields: Record<string, unknown>; stamp?: boolean }>({
    name: 'test.patch',
    label: 'Patch',
    exec: (tx, args) => void tx.patch(args.id, args.fields, { stamp: args.stamp ?? true }),
  });
}

export function seedState(extra: Rec[] = [], bodies: Array<[string, string]> = []): VaultState {
  const doc = newDocument();
  return makeState([...doc.recs, ...extra], bodies, 0);
}

function snapshot(state: VaultState) {
  return {
    recs: JSON.stringify([...state.recs]),
    bodies: JSON.stringify([...state.bodies]),
    etags: JSON.stringify([...state.etags]),
    rev: state.rev,
  };
}

export type Outcome = { ok: true; state: VaultState; result: OpResult } | { ok: false; error: OpError };

/** Runs a call and checks the engine's guarantees; returns what happened. */
export function runChecked(
  state: VaultState,
  op: string,
  args: Record<string, unknown>,
  at = AT,
  actor = OWNER,
): Outcome {
  const before = snapshot(state);
  let out;
  try {
    out = execOp(state, { opId: `tx-${++counter}`, op, args, at, actor }, { now: at, actor });
  } catch (error) {
    expect(error).toBeInstanceOf(OpError);
    expect(snapshot(state)).toEqual(before);
    return { ok: false, error: error as OpError };
  }
  expect(snapshot(state)).toEqual(before);
  const { result } = out;
  if (result.changes.length === 0) {
    expect(out.state).toBe(state);
  } else {
    expect(out.state.rev).toBe(state.rev + 1);
    const replayed = applyChanges(state, result.changes);
    expect(snapshot(replayed)).toEqual(snapshot(out.state));
    for (const change of result.changes) {
      const current =
        change.kind === 'rec' ? (state.recs.get(change.id) ?? null) : (state.bodies.get(change.id) ?? null);
      expect(change.before, `before-image of ${change.id}`).toEqual(current);
    }
  }
  return { ok: true, state: out.state, result };
}

/** Runs a call that must succeed and returns the new state and result. */
export function ok(state: VaultState, op: string, args: Record<string, unknown>, at = AT) {
  const out = runChecked(state, op, args, at);
  if (!out.ok) throw new Error(`${op} refused: ${out.error.message}`);
  return out;
}

/** Runs a call that must be refused and returns the error. */
export function refused(state: VaultState, op: string, args: Record<string, unknown>): OpError {
  const out = runChecked(state, op, args);
  if (out.ok) throw new Error(`${op} was not refused`);
  return out.error;
}
