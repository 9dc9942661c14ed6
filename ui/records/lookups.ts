// Read-only lookups and display functions over one VaultState.

import { typeDef } from './registry';
import { memo, slugFamily, slugKeys, stateIndexes } from './state';
import type { Facet, Rec, VaultState } from './types';

export { itemTitle } from './registry';

const EMPTY: readonly Rec[] = Object.freeze([]);

export function getRecord(state: VaultState, id: string): Rec | undefined {
  return state.recs.get(id);
}

export function recordsOfType(state: VaultState, type: string): readonly Rec[] {
  const byType = memo(state, 'byType', () => {
    const groups = new Map<string, Rec[]>();
    for (const rec of state.recs.values()) {
      const list = groups.get(rec.type);
      if (list) list.push(rec);
      else groups.set(rec.type, [rec]);
    }
    return groups;
  });
  return byType.get(type) ?? EMPTY;
}

/** The body text of a record, or the empty string. */
export function bodyText(state: VaultState, id: string): string {
  return state.bodies.get(id) ?? '';
}

export function hasFacet(rec: Rec | undefined | null, facet: Facet): boolean {
  if (!rec || rec.type !== 'item') return false;
  const value = rec[facet];
  if (value === undefined) return false;
  return Array.isArray(value) ? value.length > 0 : true;
}

export function itemsWithFacet(state: VaultState, facet: Facet): readonly Rec[] {
  return memo(state, `facet:${facet}`, () => recordsOfType(state, 'item').filter((r) => hasFacet(r, facet)));
}

/**
 * The map from former ids to their records. Built from the carried index so that
 * "the later record in map order wins" holds; ids that name a live record are
 * left out, since a live id never redirects.
 */
function aliasIndex(state: VaultState): ReadonlyMap<string, Rec> {
  return memo(state, 'aliases', () => {
    const out = new Map<string, Rec>();
    for (const rec of state.recs.values()) {
      if (!Array.isArray(rec.ids)) continue;
      for (const old of rec.ids) if (typeof old === 'string' && !state.recs.has(old)) out.set(old, rec);
    }
    return out;
  });
}

/** The record with that id, else the record that lists it among its former ids. */
export function resolveRef(state: VaultState, id: string): Rec | undefined {
  const live = state.recs.get(id);
  if (live) return live;
  const owners = stateIndexes(state).formerIds.get(id);
  if (!owners || owners.length === 0) return undefined;
  if (owners.length === 1) return state.recs.get(owners[0]!);
  // Several records claim the same former id: rare enough to settle by map order.
  return aliasIndex(state).get(id);
}

/** The wanted slug, or the first numbered variant free in the type's slug family. */
export function uniqueSlug(state: VaultState, type: string, wanted: string, ownId?: string): string {
  const family = slugFamily(type);
  const slugs = stateIndexes(state).slugs;
  const own = ownId ? state.recs.get(ownId) : undefined;
  const ownKeys = own ? slugKeys(own) : [];
  const taken = (slug: string) => {
    const key = `${family}\0${slug}`;
    const mine = ownKeys.filter((k) => k === key).length;
    return (slugs.get(key) ?? 0) - mine > 0;
  };
  const base = wanted || 'untitled';
  if (!taken(base)) return base;
  for (let n = 2; ; n++) {
    const candidate = `${base}-${n}`;
    if (!taken(candidate)) return candidate;
  }
}

/** The name to show for a record: "Deleted" when it is gone. */
export function displayTitle(rec: Rec | undefined | null, state: VaultState, today: string): string {
  if (!rec) return 'Deleted';
  if (typeof rec.title === 'string' && rec.title) return rec.title;
  const fn = typeDef(rec.type)?.title;
  if (fn) {
    const title = fn(rec, state, today);
    if (title) return title;
  }
  return rec.slug;
}

/** The type's refusal message, or null when the record may be deleted. */
export function deletableReason(rec: Rec, state: VaultState): string | null {
  return typeDef(rec.type)?.deletable?.(rec, state) ?? null;
}
