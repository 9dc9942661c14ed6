// An immutable map with structure sharing. A vault holds up to 20,000 records and
// every operation replaces a handful of them; copying a whole Map per write would
// make each operation cost the size of the vault. A map is therefore three layers,
// like a small log-structured merge: a shared base, a middle layer of recent writes
// and a top layer of the latest few. A write copies only the top layer (at most 16
// entries); a full top is merged into a copy of the middle, and a middle grown past
// about 4·√n is folded into a new base, so the occasional larger copies stay rare.
// Iteration follows Map insertion order: replaced keys keep their place, new keys
// come last, and a key deleted and set again moves to the end.

const GONE: unique symbol = Symbol('gone');
type Slot<V> = V | typeof GONE;

const TOP_LIMIT = 16;

function middleLimit(baseSize: number): number {
  return Math.max(64, 4 * Math.ceil(Math.sqrt(baseSize)));
}

export class PMap<K, V> implements ReadonlyMap<K, V> {
  readonly #base: ReadonlyMap<K, V>;
  readonly #mid: ReadonlyMap<K, Slot<V>>;
  readonly #top: ReadonlyMap<K, Slot<V>>;
  readonly size: number;

  private constructor(
    base: ReadonlyMap<K, V>,
    mid: ReadonlyMap<K, Slot<V>>,
    top: ReadonlyMap<K, Slot<V>>,
    size: number,
  ) {
    this.#base = base;
    this.#mid = mid;
    this.#top = top;
    this.size = size;
  }

  static empty<K, V>(): PMap<K, V> {
    return new PMap<K, V>(new Map(), new Map(), new Map(), 0);
  }

  /** Takes a copy of the given entries; later writes never touch the source. */
  static from<K, V>(entries: Iterable<readonly [K, V]>): PMap<K, V> {
    const base = new Map<K, V>();
    for (const [k, v] of entries) base.set(k, v);
    return new PMap<K, V>(base, new Map(), new Map(), base.size);
  }

  #slot(key: K): Slot<V> | undefined {
    if (this.#top.has(key)) return this.#top.get(key);
    if (this.#mid.has(key)) return this.#mid.get(key);
    return this.#base.get(key);
  }

  get(key: K): V | undefined {
    const slot = this.#slot(key);
    return slot === GONE ? undefined : slot;
  }

  has(key: K): boolean {
    if (this.#top.has(key)) return this.#top.get(key) !== GONE;
    if (this.#mid.has(key)) return this.#mid.get(key) !== GONE;
    return this.#base.has(key);
  }

  /** Applies several writes at once (undefined deletes) and returns the new map. */
  withChanges(writes: Iterable<readonly [K, V | undefined]>): PMap<K, V> {
    let base = this.#base;
    let mid = this.#mid;
    let top: Map<K, Slot<V>> | undefined;
    let size = this.size;
    for (const [key, value] of writes) {
      const view = new PMap<K, V>(base, mid, top ?? this.#top, size);
      const had = view.has(key);
      if (value === undefined && !had) continue;
      if (value !== undefined && !had && view.#deletedOverLowerLayer(key)) {
        // Re-adding a deleted key that a lower layer still holds: fold so it moves last.
        base = PMap.#fold(base, mid, top ?? this.#top);
        mid = new Map();
        top = new Map();
      }
      top ??= new Map(this.#top);
      if (value === undefined) {
        if (base.has(key) || mid.has(key)) top.set(key, GONE);
        else top.delete(key);
        size--;
      } else {
        if (!had) top.delete(key);
        top.set(key, value);
        if (!had) size++;
      }
    }
    if (!top) return this;
    if (top.size <= TOP_LIMIT) return new PMap(base, mid, top, size);
    const merged = new Map<K, Slot<V>>(mid);
    for (const [k, slot] of top) {
      if (slot === GONE && !base.has(k)) merged.delete(k);
      else merged.set(k, slot);
    }
    if (merged.size <= middleLimit(base.size)) return new PMap(base, merged, new Map(), size);
    return new PMap(PMap.#fold(base, merged, new Map()), new Map(), new Map(), size);
  }

  /** Whether the key's newest slot is a deletion over a value a lower layer keeps. */
  #deletedOverLowerLayer(key: K): boolean {
    return this.#top.get(key) === GONE || (!this.#top.has(key) && this.#mid.get(key) === GONE);
  }

  set(key: K, value: V): PMap<K, V> {
    return this.withChanges([[key, value]]);
  }

  delete(key: K): PMap<K, V> {
    return this.withChanges([[key, undefined]]);
  }

  static #fold<K, V>(
    base: ReadonlyMap<K, V>,
    mid: ReadonlyMap<K, Slot<V>>,
    top: ReadonlyMap<K, Slot<V>>,
  ): Map<K, V> {
    const next = new Map<K, V>();
    const view = new PMap<K, V>(base, mid, top, 0);
    for (const [k, v] of view.entries()) next.set(k, v);
    return next;
  }

  *entries(): Generator<[K, V], undefined, unknown> {
    const base = this.#base;
    const mid = this.#mid;
    const top = this.#top;
    for (const [k, v] of base) {
      const slot = top.has(k) ? top.get(k)! : mid.has(k) ? mid.get(k)! : v;
      if (slot !== GONE) yield [k, slot];
    }
    for (const [k, slot] of mid) {
      if (base.has(k)) continue;
      const newest = top.has(k) ? top.get(k)! : slot;
      if (newest !== GONE) yield [k, newest];
    }
    for (const [k, slot] of top) if (slot !== GONE && !base.has(k) && !mid.has(k)) yield [k, slot];
  }

  *keys(): Generator<K, undefined, unknown> {
    for (const [k] of this.entries()) yield k;
  }

  *values(): Generator<V, undefined, unknown> {
    for (const [, v] of this.entries()) yield v;
  }

  [Symbol.iterator](): Generator<[K, V], undefined, unknown> {
    return this.entries();
  }

  forEach(fn: (value: V, key: K, map: ReadonlyMap<K, V>) => void): void {
    for (const [k, v] of this.entries()) fn(v, k, this);
  }
}
