// Random sequences of operations: the state carried from call to call (with its
// incremental slug and former-id indexes) must equal the state rebuilt from
// scratch, and a backend replaying the calls must store the same records.

import { describe, expect, it } from 'vitest';
import { resolveRef, uniqueSlug } from './lookups';
import { defaultReadingState } from './reading';
import { makeState } from './state';
import { createMemoryBackend, stateOfDocument } from './testing/memory-backend';
import { AT, OWNER, runChecked, seedState } from './testing/harness';
import { newDocument } from './open';
import type { VaultState } from './types';

function prng(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const TITLES = ['Alpha', 'alpha', 'Beta', 'Čaj', 'caj', '  ', 'Gamma & Delta', 'x'.repeat(70)];

function randomCall(rand: () => number, step: number): { op: string; args: Record<string, unknown> } {
  const pick = <T>(list: readonly T[]) => list[Math.floor(rand() * list.length)]!;
  const id = `note:n${Math.floor(rand() * 12)}`;
  switch (Math.floor(rand() * 9)) {
    case 0:
    case 1:
      return {
        op: 'item.create',
        args: { id, title: pick(TITLES), facets: { body: { folder: 'folder:notes-inbox' } } },
      };
    case 2:
      return { op: 'body.set', args: { id, body: pick(['', 'one', 'two', `text ${step}`]) } };
    case 3:
      return { op: 'delete', args: { id: rand() < 0.2 ? `note:gone${Math.floor(rand() * 3)}` : id } };
    case 4:
      return { op: 'test.patch', args: { id, fields: { ids: [`note:gone${Math.floor(rand() * 3)}`] } } };
    case 5:
      return {
        op: 'product.record.create',
        args: { id, title: pick(TITLES), body: 'b', details: { author: 'A' } },
      };
    case 6: {
      const total = 1 + Math.floor(rand() * 5);
      const state = {
        ...defaultReadingState(),
        total,
        section: 1 + Math.floor(rand() * total),
        offset: rand(),
      };
      return { op: 'kavra.reader.update', args: { id, state, base: null } };
    }
    case 7:
      return {
        op: 'test.patch',
        args: { id, fields: { body: { folder: 'folder:notes-inbox', slug: pick(['alpha', 'beta-2']) } } },
      };
    default: {
      const property =
        rand() < 0.3
          ? null
          : { id: 'p', name: pick(['Status', 'Mood']), type: 'text', value: pick(['a', 'b']) };
      return { op: 'notes.property.set', args: { id, key: 'p', base: null, property } };
    }
  }
}

function sameAsRebuilt(state: VaultState): void {
  const rebuilt = makeState([...state.recs.values()], [...state.bodies], state.rev);
  expect([...state.recs]).toEqual([...rebuilt.recs]);
  expect([...state.etags]).toEqual([...rebuilt.etags]);
  expect(state.recs.size).toBe(rebuilt.recs.size);
  for (const slug of ['alpha', 'beta', 'caj', 'beta-2', 'untitled']) {
    expect(uniqueSlug(state, 'item', slug), slug).toBe(uniqueSlug(rebuilt, 'item', slug));
  }
  for (const former of ['note:gone0', 'note:gone1', 'note:gone2']) {
    expect(resolveRef(state, former)?.id, former).toBe(resolveRef(rebuilt, former)?.id);
  }
}

// Seeds that once failed stay here as regressions; the rest are a fixed sample.
const REGRESSION_SEEDS: number[] = [];
const SEEDS = [...REGRESSION_SEEDS, ...Array.from({ length: 12 }, (_, i) => 1000 + i)];

describe('random operation sequences', () => {
  it.each(SEEDS)('seed %i keeps incremental state equal to rebuilt state', async (seed) => {
    const rand = prng(seed);
    let state = seedState();
    uniqueSlug(state, 'item', 'warm-up');
    const applied: Array<{ op: string; args: Record<string, unknown> }> = [];
    for (let step = 0; step < 120; step++) {
      const call = randomCall(rand, step);
      const out = runChecked(state, call.op, call.args);
      if (!out.ok) continue;
      state = out.state;
      applied.push(call);
      sameAsRebuilt(state);
    }
    const backend = createMemoryBackend(newDocument());
    for (const [i, call] of applied.entries()) {
      if (call.op === 'test.patch') continue;
      await backend.submit({ opId: `c${i}`, op: call.op, args: call.args, at: AT, actor: OWNER });
    }
    expect([...stateOfDocument(backend.document).recs]).toEqual([...backend.state.recs]);
    expect([...stateOfDocument(backend.document).bodies]).toEqual([...backend.state.bodies]);
  });
});
