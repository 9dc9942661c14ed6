// The operation engine: named operations run inside a transaction against a state
// and come back as a new state plus a result the backend commits as one unit.

import { OpError, invalid, toOpError } from './errors';
import { hasFacet, resolveRef } from './lookups';
import { applyChanges, deepEqual } from './state';
import type { Actor, Change, NewRecord, Rec, VaultState } from './types';

export interface OpEnv {
  now: string;
  actor: Actor;
}

export interface ActivityEntry {
  verb: string;
  subject: string;
  text: string;
  tx: string;
  at: string;
  actor: string;
}

export interface OpCall {
  opId: string;
  op: string;
  args: Record<string, unknown>;
  at: string;
  actor: Actor;
}

export interface OpResult {
  txId: string;
  op: string;
  actor: Actor;
  at: string;
  changes: Change[];
  activity: ActivityEntry[];
}

export interface Transaction {
  readonly state: VaultState;
  readonly now: string;
  readonly today: string;
  readonly who: string;
  readonly env: OpEnv;
  get(id: string): Rec | undefined;
  must(id: string, type?: string): Rec;
  body(id: string): string | null;
  create(record: NewRecord): Rec;
  patch(id: string, fields: Record<string, unknown>, options?: { stamp?: boolean }): Rec;
  remove(id: string): void;
  restore(record: Rec, body?: string): void;
  setBody(id: string, text: string | null): void;
  log(verb: string, subject: string, text: string): void;
  changes(): Change[];
}

export interface OpDef<A = Record<string, unknown>> {
  name: string;
  label: string;
  ids?: readonly string[];
  exec: (tx: Transaction, args: A) => void;
}

const ops = new Map<string, OpDef>();

/** Registers an operation; each name once. */
export function defineOp<A>(def: OpDef<A>): OpDef<A> {
  if (ops.has(def.name)) throw new Error(`op ${def.name} defined twice`);
  ops.set(def.name, def as unknown as OpDef);
  return def;
}

export function opDef(name: string): OpDef | undefined {
  return ops.get(name);
}

/** The label written into `createdBy`, `updatedBy` and activity. */
export function actorLabel(actor: Actor): string {
  if (actor.who !== 'vantel') return actor.who;
  const device = actor.device || 'mac';
  return device === 'cli' ? 'vantel/cli' : `vantel@${device}`;
}

function withoutUndefined(fields: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(fields)) if (fields[key] !== undefined) out[key] = fields[key];
  return out;
}

class Tx implements Transaction {
  state: VaultState;
  readonly now: string;
  readonly today: string;
  readonly who: string;
  readonly env: OpEnv;
  readonly queued: Array<{ verb: string; subject: string; text: string }> = [];
  readonly recBefore = new Map<string, Rec | null>();
  readonly bodyBefore = new Map<string, string | null>();

  constructor(state: VaultState, env: OpEnv) {
    this.state = state;
    this.env = env;
    this.now = env.now;
    this.today = env.now.slice(0, 10);
    this.who = actorLabel(env.actor);
  }

  /** The one write primitive: remembers the first before-image, then applies. */
  write(change: Change): void {
    if (change.kind === 'rec') {
      if (!this.recBefore.has(change.id))
        this.recBefore.set(change.id, this.state.recs.get(change.id) ?? null);
    } else if (!this.bodyBefore.has(change.id)) {
      this.bodyBefore.set(change.id, this.state.bodies.get(change.id) ?? null);
    }
    this.state = applyChanges(this.state, [change], this.state.rev);
  }

  get(id: string): Rec | undefined {
    return this.state.recs.get(id);
  }

  must(id: string, type?: string): Rec {
    const rec = typeof id === 'string' ? this.state.recs.get(id) : undefined;
    if (!rec || (type !== undefined && rec.type !== type)) {
      throw new OpError('not-found', type ? `${type} not found` : 'Record not found');
    }
    return rec;
  }

  body(id: string): string | null {
    return this.state.bodies.get(id) ?? null;
  }

  create(record: NewRecord): Rec {
    if (resolveRef(this.state, record.id)) throw invalid(`${record.id} already exists`, 'id');
    const rec = withoutUndefined({
      aliases: [],
      archived: null,
      ...record,
      created: this.now,
      updated: this.now,
      createdBy: this.who,
      updatedBy: this.who,
    }) as Rec;
    this.write({ kind: 'rec', id: rec.id, before: null, after: rec });
    return rec;
  }

  patch(id: string, fields: Record<string, unknown>, options: { stamp?: boolean } = {}): Rec {
    const current = this.must(id);
    const merged: Record<string, unknown> = { ...current };
    for (const key of Object.keys(fields)) {
      if (fields[key] === undefined) delete merged[key];
      else merged[key] = fields[key];
    }
    if (options.stamp !== false) {
      merged.updated = this.now;
      merged.updatedBy = this.who;
    }
    const next = merged as Rec;
    this.write({ kind: 'rec', id, before: current, after: next });
    return next;
  }

  remove(id: string): void {
    const current = this.must(id);
    this.write({ kind: 'rec', id, before: current, after: null });
    const body = this.state.bodies.get(id);
    if (body !== undefined) this.write({ kind: 'body', id, before: body, after: null });
  }

  restore(record: Rec, body?: string): void {
    this.write({ kind: 'rec', id: record.id, before: this.get(record.id) ?? null, after: record });
    if (body !== undefined) this.setBody(record.id, body);
  }

  setBody(id: string, text: string | null): void {
    const current = this.state.bodies.get(id) ?? null;
    if (current === text) return;
    this.write({ kind: 'body', id, before: current, after: text });
  }

  log(verb: string, subject: string, text: string): void {
    this.queued.push({ verb, subject, text });
  }

  changes(): Change[] {
    const out: Change[] = [];
    for (const [id, before] of this.recBefore) {
      const after = this.state.recs.get(id) ?? null;
      if (!deepEqual(before, after)) out.push({ kind: 'rec', id, before, after });
    }
    for (const [id, before] of this.bodyBefore) {
      const after = this.state.bodies.get(id) ?? null;
      if (before !== after) out.push({ kind: 'body', id, before, after });
    }
    return out;
  }
}

const REF_ARGS = ['id', 'from', 'to', 'todo', 'eventId'] as const;

function resolveArgs(state: VaultState, args: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = { ...args };
  const resolve = (value: string) =>
    state.recs.has(value) ? value : (resolveRef(state, value)?.id ?? value);
  for (const key of REF_ARGS) {
    const value = out[key];
    if (typeof value === 'string') out[key] = resolve(value);
  }
  if (Array.isArray(out.ids)) out.ids = out.ids.map((v: unknown) => (typeof v === 'string' ? resolve(v) : v));
  return out;
}

/** The item invariants, checked on every item an operation leaves behind. */
export function itemViolation(rec: Rec): OpError | null {
  if (typeof rec.title !== 'string' || rec.title === '') return invalid('An item needs a title', 'title');
  const present =
    hasFacet(rec, 'body') || hasFacet(rec, 'task') || hasFacet(rec, 'time') || hasFacet(rec, 'reminders');
  if (!present)
    return invalid(`${rec.id} needs a body, task, time or reminder; remove it with item.delete`, 'body');
  return null;
}

function keepOutsideMarks(tx: Tx): void {
  for (const [id, before] of tx.recBefore) {
    const after = tx.state.recs.get(id);
    if (!after || !before || before.body?.outside !== true) continue;
    if (!hasFacet(after, 'body') || after.body?.outside === true) continue;
    tx.write({
      kind: 'rec',
      id,
      before: after,
      after: { ...after, body: { ...after.body!, outside: true } },
    });
  }
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Runs one call against a state. Throws an OpError to refuse; the state is never changed. */
export function execOp(state: VaultState, call: OpCall, env: OpEnv): { state: VaultState; result: OpResult } {
  const def = ops.get(call.op);
  if (!def) throw invalid(`Unknown op ${call.op}`);
  if (call.args !== undefined && call.args !== null && !isPlainObject(call.args)) {
    throw invalid('Op arguments must be an object');
  }
  const tx = new Tx(state, env);
  try {
    def.exec(tx, resolveArgs(state, call.args ?? {}));
  } catch (error) {
    throw toOpError(error);
  }
  keepOutsideMarks(tx);
  const changes = tx.changes();
  for (const change of changes) {
    if (change.kind !== 'rec' || !change.after || change.after.type !== 'item') continue;
    const violation = itemViolation(change.after);
    if (violation) throw violation;
  }
  const activity = tx.queued.map((e) => ({ ...e, tx: call.opId, at: env.now, actor: tx.who }));
  const result: OpResult = {
    txId: call.opId,
    op: call.op,
    actor: call.actor,
    at: call.at,
    changes,
    activity,
  };
  // The transaction's state already holds every write; only the revision moves on.
  const next = changes.length > 0 ? applyChanges(tx.state, [], state.rev + 1) : state;
  return { state: next, result };
}

/** Runs another operation inside the current transaction. */
export function runNested(tx: Transaction, call: { op: string; args?: Record<string, unknown> }): void {
  const def = ops.get(call.op);
  if (!def) throw invalid(`Unknown op ${call.op}`);
  def.exec(tx, call.args ?? {});
}
