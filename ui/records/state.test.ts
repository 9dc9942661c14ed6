import { describe, expect, it } from 'vitest';
import { bodyText, displayTitle, itemsWithFacet, recordsOfType, resolveRef, uniqueSlug } from './lookups';
import { PMap } from './pmap';
import { blobHash } from './sha1';
import { applyChanges, deepEqual, makeState, memo } from './state';
import { note, person, record } from './testing/fixtures';

describe('applyChanges', () => {
  const base = makeState([note('note:a', 'A'), note('note:b', 'B')], [['note:a', 'text of a']], 3);

  it('returns the same state for no changes, and shares maps for a bare revision', () => {
    expect(applyChanges(base, [])).toBe(base);
    const bumped = applyChanges(base, [], 9);
    expect(bumped).not.toBe(base);
    expect(bumped.rev).toBe(9);
    expect([bumped.recs, bumped.bodies, bumped.etags]).toEqual([base.recs, base.bodies, base.etags]);
    expect(bumped.recs).toBe(base.recs);
  });

  it('takes ready etags and computes missing ones', () => {
    const state = makeState(
      [note('note:a', 'A')],
      [
        ['note:a', 'x'],
        ['note:b', 'y'],
      ],
      0,
      new Map([['note:a', 'given']]),
    );
    expect([state.etags.get('note:a'), state.etags.get('note:b')]).toEqual(['given', blobHash('y')]);
  });

  it('copies only the maps a change touches and leaves the old state intact', () => {
    const next = applyChanges(base, [
      { kind: 'rec', id: 'note:c', before: null, after: note('note:c', 'C') },
    ]);
    expect(next.rev).toBe(4);
    expect(next.bodies).toBe(base.bodies);
    expect(next.etags).toBe(base.etags);
    expect(next.recs.has('note:c')).toBe(true);
    expect(base.recs.has('note:c')).toBe(false);
  });

  it('removes a body and its etag together, and recomputes the etag of a new text', () => {
    const set = applyChanges(base, [{ kind: 'body', id: 'note:b', before: null, after: 'hello' }]);
    expect(set.etags.get('note:b')).toBe(blobHash('hello'));
    const gone = applyChanges(set, [{ kind: 'body', id: 'note:a', before: 'text of a', after: null }]);
    expect(gone.bodies.has('note:a') || gone.etags.has('note:a')).toBe(false);
    expect(bodyText(gone, 'note:a')).toBe('');
    expect(gone.recs).toBe(base.recs);
  });

  it('keeps Map order: replaced keys stay, new keys go last, a re-added key moves last', () => {
    let map = PMap.from([
      ['a', 1],
      ['b', 2],
      ['c', 3],
    ]);
    map = map.set('b', 20).set('d', 4).delete('a');
    expect([...map]).toEqual([
      ['b', 20],
      ['c', 3],
      ['d', 4],
    ]);
    map = map.delete('c').set('c', 30);
    expect([...map.keys()]).toEqual(['b', 'd', 'c']);
    expect(map.size).toBe(3);
    // The same for a key that only ever lived in the overlay (found by the random test).
    map = map.set('e', 5).delete('d').set('d', 40);
    expect([...map.keys()]).toEqual(['b', 'c', 'e', 'd']);
    // Many writes fold the overlay into a new base without changing what is seen.
    let big = PMap.from(Array.from({ length: 400 }, (_, i) => [i, i] as const));
    const reference = new Map(big);
    for (let i = 0; i < 300; i++) {
      const key = (i * 37) % 500;
      if (i % 3 === 0) {
        big = big.delete(key);
        reference.delete(key);
      } else {
        big = big.set(key, -i);
        reference.set(key, -i);
      }
    }
    expect([...big]).toEqual([...reference]);
    expect(big.size).toBe(reference.size);
  });
});

describe('PMap against Map', () => {
  it.each([1, 2, 3])('agrees on every read through merges and folds (seed %i)', (seed) => {
    let x = seed;
    const rand = (n: number) => {
      x = (Math.imul(x, 1103515245) + 12345) >>> 0;
      return x % n;
    };
    const reference = new Map(Array.from({ length: 300 }, (_, i) => [i, i] as const));
    let map = PMap.from(reference);
    for (let step = 0; step < 3000; step++) {
      // A narrow key range makes deletions followed by re-additions common.
      const batch = Array.from({ length: 1 + rand(4) }, () => {
        const key = rand(400);
        return [key, rand(3) === 0 ? undefined : step] as const;
      });
      map = map.withChanges(batch);
      for (const [key, value] of batch) {
        if (value === undefined) reference.delete(key);
        else {
          if (!reference.has(key)) reference.delete(key);
          reference.set(key, value);
        }
      }
      const probe = rand(400);
      expect([map.get(probe), map.has(probe), map.size]).toEqual([
        reference.get(probe),
        reference.has(probe),
        reference.size,
      ]);
      if (step % 100 === 0) expect([...map]).toEqual([...reference]);
    }
    expect([...map]).toEqual([...reference]);
  });
});

describe('deepEqual and memo', () => {
  it.each([
    [{ a: 1, b: undefined }, { a: 1 }, true],
    [{ a: [1, { c: 2 }] }, { a: [1, { c: 2 }] }, true],
    [[1, 2], [2, 1], false],
    [{ a: 1 }, { a: 1, b: 2 }, false],
    [{ a: null }, { a: undefined }, false],
    [[], {}, false],
  ])('deepEqual(%j, %j) is %s', (a, b, equal) => {
    expect(deepEqual(a, b)).toBe(equal);
    expect(deepEqual(b, a)).toBe(equal);
  });

  it('computes once per state and key', () => {
    const state = makeState([]);
    let calls = 0;
    const compute = () => ++calls;
    expect(memo(state, 'k', compute)).toBe(1);
    expect(memo(state, 'k', compute)).toBe(1);
    expect(memo(makeState([]), 'k', compute)).toBe(2);
  });
});

describe('lookups', () => {
  const recs = [
    note('note:a', 'A', { ids: ['note:old', 'note:b'] }),
    note('note:b', 'B'),
    note('note:c', 'C', { ids: ['note:old'] }),
    record('folder:f', 'folder', 'f', { tree: 'notes', parent: null, dir: 'f', locked: false }),
    note('todo:t', 'T', { body: undefined, task: {} }),
  ];
  const state = makeState(recs);

  it('resolves former ids, the later record winning, and never redirects a live id', () => {
    expect(resolveRef(state, 'note:b')?.id).toBe('note:b');
    expect(resolveRef(state, 'note:old')?.id).toBe('note:c');
    expect(resolveRef(state, 'note:none')).toBeUndefined();
    // The carried index follows changes: dropping the later owner hands the id back.
    const next = applyChanges(state, [{ kind: 'rec', id: 'note:c', before: recs[2]!, after: null }]);
    expect(resolveRef(next, 'note:old')?.id).toBe('note:a');
  });

  it('lists records by type and items by facet, cached per state', () => {
    expect(recordsOfType(state, 'item').map((r) => r.id)).toEqual(['note:a', 'note:b', 'note:c', 'todo:t']);
    expect(recordsOfType(state, 'gadget')).toEqual([]);
    expect(itemsWithFacet(state, 'body').map((r) => r.id)).toEqual(['note:a', 'note:b', 'note:c']);
    expect(itemsWithFacet(state, 'task')).toBe(itemsWithFacet(state, 'task'));
  });

  it('finds the first free slug in the family, people sharing one family', () => {
    const people = makeState([
      person('person:ana', 'ana'),
      record('organization:acme', 'organization', 'acme'),
      note('note:x', 'X', { slug: 'hello', body: { folder: 'folder:notes-inbox', slug: 'hello-2' } }),
    ]);
    expect(uniqueSlug(people, 'person', 'acme')).toBe('acme-2');
    expect(uniqueSlug(people, 'item', 'hello')).toBe('hello-3');
    expect(uniqueSlug(people, 'item', 'hello', 'note:x')).toBe('hello');
    expect(uniqueSlug(people, 'folder', 'ana')).toBe('ana');
    expect(uniqueSlug(people, 'item', '')).toBe('untitled');
    const later = applyChanges(people, [
      { kind: 'rec', id: 'note:y', before: null, after: note('note:y', 'Y', { slug: 'hello-3' }) },
    ]);
    expect(uniqueSlug(later, 'item', 'hello')).toBe('hello-4');
  });

  it('titles records by their title, their type, their slug, or as deleted', () => {
    const settings = record('settings:main', 'settings', 'main', { title: null });
    const gadget = record('gadget:1', 'gadget', 'gadget-one', { title: null });
    expect(displayTitle(undefined, state, '2026-01-01')).toBe('Deleted');
    expect(
      displayTitle(note('note:n', 'Own', { body: { folder: 'folder:x', title: 'Note' } }), state, ''),
    ).toBe('Own');
    expect(displayTitle(settings, state, '')).toBe('Settings');
    expect(displayTitle(gadget, state, '')).toBe('gadget-one');
  });
});
