// The in-memory vault state and the pure functions that change it.

import { PMap } from './pmap';
import { blobHash } from './sha1';
import type { Change, Rec, VaultState } from './types';

/**
 * Indexes that every operation needs (slugs in use, former ids). They are built
 * once from scratch and then carried from state to state through the changes, so
 * an operation never scans the whole vault to find a free slug or a former id.
 */
export interface StateIndexes {
  /** `<family>\0<slug>` → how many slug fields of live records hold it. */
  readonly slugs: PMap<string, number>;
  /** former id → ids of the records whose `ids` list it, in the order they were added. */
  readonly formerIds: PMap<string, readonly string[]>;
}

const indexCache = new WeakMap<VaultState, StateIndexes>();

export function slugFamily(type: string): string {
  return type === 'person' || type === 'organization' ? 'people' : type;
}

/** The slug keys a record occupies: its own slug and, for a note, the note's slug. */
export function slugKeys(rec: Rec): string[] {
  const family = slugFamily(rec.type);
  const keys: string[] = [];
  if (typeof rec.slug === 'string') keys.push(`${family}\0${rec.slug}`);
  const noteSlug = rec.body && typeof rec.body === 'object' ? rec.body.slug : undefined;
  if (typeof noteSlug === 'string') keys.push(`${family}\0${noteSlug}`);
  return keys;
}

function formerIdsOf(rec: Rec): string[] {
  return Array.isArray(rec.ids) ? rec.ids.filter((x): x is string => typeof x === 'string') : [];
}

function buildIndexes(state: VaultState): StateIndexes {
  const slugs = new Map<string, number>();
  const former = new Map<string, string[]>();
  for (const rec of state.recs.values()) {
    for (const key of slugKeys(rec)) slugs.set(key, (slugs.get(key) ?? 0) + 1);
    for (const old of formerIdsOf(rec)) {
      const owners = former.get(old);
      if (owners) owners.push(rec.id);
      else former.set(old, [rec.id]);
    }
  }
  return { slugs: PMap.from(slugs), formerIds: PMap.from(former) };
}

function updateIndexes(
  index: StateIndexes,
  prev: ReadonlyMap<string, Rec>,
  changes: readonly Change[],
): StateIndexes {
  const slugWrites = new Map<string, number>();
  const formerWrites = new Map<string, readonly string[]>();
  const count = (key: string) => slugWrites.get(key) ?? index.slugs.get(key) ?? 0;
  const owners = (old: string) => formerWrites.get(old) ?? index.formerIds.get(old) ?? [];
  const seen = new Map<string, Rec | undefined>();
  for (const change of changes) {
    if (change.kind !== 'rec') continue;
    const current = seen.has(change.id) ? seen.get(change.id) : prev.get(change.id);
    const next = change.after ?? undefined;
    seen.set(change.id, next);
    if (current) {
      for (const key of slugKeys(current)) slugWrites.set(key, count(key) - 1);
      for (const old of formerIdsOf(current))
        formerWrites.set(
          old,
          owners(old).filter((id) => id !== change.id),
        );
    }
    if (next) {
      for (const key of slugKeys(next)) slugWrites.set(key, count(key) + 1);
      for (const old of formerIdsOf(next)) formerWrites.set(old, [...owners(old), change.id]);
    }
  }
  if (slugWrites.size === 0 && formerWrites.size === 0) return index;
  return {
    slugs: index.slugs.withChanges([...slugWrites].map(([k, n]) => [k, n > 0 ? n : undefined] as const)),
    formerIds: index.formerIds.withChanges(
      [...formerWrites].map(([k, ids]) => [k, ids.length > 0 ? ids : undefined] as const),
    ),
  };
}

/** The slug and former-id indexes of a state, built on first use. */
export function stateIndexes(state: VaultState): StateIndexes {
  let index = indexCache.get(state);
  if (!index) {
    index = buildIndexes(state);
    indexCache.set(state, index);
  }
  return index;
}

function toPMap<V>(map: ReadonlyMap<string, V>): PMap<string, V> {
  return map instanceof PMap ? (map as PMap<string, V>) : PMap.from(map);
}

/** Builds a state from records and [id, text] body pairs. */
export function makeState(
  recs: readonly Rec[],
  bodies: ReadonlyArray<readonly [string, string]> = [],
  rev = 0,
  etags?: ReadonlyMap<string, string>,
): VaultState {
  const recMap = PMap.from(recs.map((r) => [r.id, r] as const));
  const bodyMap = PMap.from(bodies);
  const etagMap = PMap.from(
    [...bodyMap].map(([id, text]) => [id, etags?.get(id) ?? blobHash(text)] as const),
  );
  return { recs: recMap, bodies: bodyMap, etags: etagMap, rev };
}

/**
 * Applies changes and returns a new state; only the maps a change touches are
 * replaced. With no changes and no revision the very same state comes back.
 */
export function applyChanges(state: VaultState, changes: readonly Change[], rev?: number): VaultState {
  if (changes.length === 0 && rev === undefined) return state;
  let recs = state.recs;
  let bodies = state.bodies;
  let etags = state.etags;
  const recWrites: Array<readonly [string, Rec | undefined]> = [];
  const bodyWrites: Array<readonly [string, string | undefined]> = [];
  const etagWrites: Array<readonly [string, string | undefined]> = [];
  for (const change of changes) {
    if (change.kind === 'rec') recWrites.push([change.id, change.after ?? undefined]);
    else {
      const text = change.after;
      bodyWrites.push([change.id, text ?? undefined]);
      etagWrites.push([change.id, text === null ? undefined : blobHash(text)]);
    }
  }
  if (recWrites.length > 0) recs = toPMap(recs).withChanges(recWrites);
  if (bodyWrites.length > 0) {
    bodies = toPMap(bodies).withChanges(bodyWrites);
    etags = toPMap(etags).withChanges(etagWrites);
  }
  const next: VaultState = { recs, bodies, etags, rev: rev ?? state.rev + 1 };
  const index = indexCache.get(state);
  if (index) indexCache.set(next, recWrites.length > 0 ? updateIndexes(index, state.recs, changes) : index);
  return next;
}

/** Structural equality; a key whose value is undefined equals a missing key. */
export function deepEqual(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const bb = b as unknown[];
    if (a.length !== bb.length) return false;
    for (let i = 0; i < a.length; i++) if (!deepEqual(a[i], bb[i])) return false;
    return true;
  }
  const ao = a as Record<string, unknown>;
  const bo = b as Record<string, unknown>;
  let defined = 0;
  for (const key in ao) {
    if (!Object.hasOwn(ao, key) || ao[key] === undefined) continue;
    defined++;
    if (!Object.hasOwn(bo, key) || !deepEqual(ao[key], bo[key])) return false;
  }
  for (const key in bo) if (Object.hasOwn(bo, key) && bo[key] !== undefined) defined--;
  return defined === 0;
}

const memoCache = new WeakMap<VaultState, Map<string, unknown>>();

/** A value computed once per state object and key; it dies with the state. */
export function memo<T>(state: VaultState, key: string, compute: () => T): T {
  let entries = memoCache.get(state);
  if (!entries) {
    entries = new Map();
    memoCache.set(state, entries);
  }
  if (entries.has(key)) return entries.get(key) as T;
  const value = compute();
  entries.set(key, value);
  return value;
}
