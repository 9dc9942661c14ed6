// An immutable map with structure sharing. A vault holds up to 20,000 records and
// every operation replaces a handful of them; copying a whole Map per write would
// make each operation cost the size of the vault. Instead a map is a shared base
// plus a small overlay of recent writes; the overlay is folded into a new base once
// it outgrows about the square root of the base, which keeps both the per-write copy
// and the amortised folding cost near √n. Iteration follows Map insertion order:
// replaced keys keep their place, new keys come last.

const GONE: unique symbol = Symbol('gone');
type Slot<V> = V | typeof GONE;

function foldLimit(baseSize: number): number {
  return Math.max(16, Math.ceil(Math.sqrt(baseSize)));
}

export class PMap<K, V> implements ReadonlyMap<K, V> {
  readonly #base: ReadonlyMap<K, V>;
  readonly #over: ReadonlyMap<K, Slot<V>>;
  readonly size: number;

  private constructor(base: ReadonlyMap<K, V>, over: ReadonlyMap<K, Slot<V>>, size: number) {
    this.#base = base;
    this.#over = over;
    this.size = size;
  }

  static empty<K, V>(): PMap<K, V> {
    return new PMap<K, V>(new Map(), new Map(), 0);
  }

  /** Takes ownership of the given entries; later sets never touch the source. */
  static from<K, V>(entries: Iterable<readonly [K, V]>): PMap<K, V> {
    const base = new Map<K, V>();
    for (const [k, v] of entries) base.set(k, v);
    return new PMap<K, V>(base, new Map(), base.size);
  }

  get(key: K): V | undefined {
    const slot = this.#over.get(key);
    if (slot !== undefined) return slot === GONE ? undefined : slot;
    if (this.#over.has(key)) return undefined;
    return this.#base.get(key);
  }

  has(key: K): boolean {
    if (this.#over.has(key)) return this.#over.get(key) !== GONE;
    return this.#base.has(key);
  }

  /** Applies several writes at once (undefined deletes) and returns the new map. */
  withChanges(writes: Iterable<readonly [K, V | undefined]>): PMap<K, V> {
    let base = this.#base;
    let over = new Map<K, Slot<V>>(this.#over);
    let size = this.size;
    let touched = false;
    for (const [key, value] of writes) {
      const slot = over.get(key);
      const had = over.has(key) ? slot !== GONE : base.has(key);
      if (value === undefined) {
        if (!had) continue;
        over.set(key, GONE);
        size--;
      } else {
        // A key deleted and set again must move to the end, as in a Map.
        if (slot === GONE && base.has(key)) {
          base = PMap.#fold(base, over);
          over = new Map();
        } else if (slot === GONE) over.delete(key);
        over.set(key, value);
        if (!had) size++;
      }
      touched = true;
    }
    if (!touched) return this;
    if (over.size > foldLimit(base.size)) return new PMap<K, V>(PMap.#fold(base, over), new Map(), size);
    return new PMap<K, V>(base, over, size);
  }

  set(key: K, value: V): PMap<K, V> {
    return this.withChanges([[key, value]]);
  }

  delete(key: K): PMap<K, V> {
    return this.withChanges([[key, undefined]]);
  }

  static #fold<K, V>(base: ReadonlyMap<K, V>, over: ReadonlyMap<K, Slot<V>>): Map<K, V> {
    const next = new Map<K, V>();
    for (const [k, v] of base) {
      if (!over.has(k)) next.set(k, v);
      else {
        const slot = over.get(k) as Slot<V>;
        if (slot !== GONE) next.set(k, slot);
      }
    }
    for (const [k, slot] of over) if (slot !== GONE && !base.has(k)) next.set(k, slot);
    return next;
  }

  *entries(): Generator<[K, V], undefined, unknown> {
    const over = this.#over;
    for (const [k, v] of this.#base) {
      if (!over.has(k)) yield [k, v];
      else {
        const slot = over.get(k) as Slot<V>;
        if (slot !== GONE) yield [k, slot];
      }
    }
    for (const [k, slot] of over) if (slot !== GONE && !this.#base.has(k)) yield [k, slot];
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
