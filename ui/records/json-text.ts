// The JSON text of objects that are checked again and again unchanged. A vault
// save checks every reading state, but changes one at most; the text of each
// object is kept by identity and stands for it while the object still has
// exactly the form that text was made from. Walking an object to compare it
// costs about a third of serialising it again.

type Obj = Record<string, unknown>;

/** A parsed JSON value laid out for quick comparison: the keys of each object listed once. */
export type JsonShape =
  string | number | boolean | null | { list: JsonShape[] } | { keys: string[]; values: JsonShape[] };

/** The shape of `parsed`, a value that `JSON.parse` made. */
export function jsonShape(parsed: unknown): JsonShape {
  if (parsed === null || typeof parsed !== 'object') return parsed as JsonShape;
  if (Array.isArray(parsed)) return { list: parsed.map(jsonShape) };
  const keys = Object.keys(parsed);
  return { keys, values: keys.map((key) => jsonShape((parsed as Obj)[key])) };
}

/**
 * Whether `value` serialises to exactly the text `shape` was parsed from:
 * the same keys in the same order, plain objects and arrays only, equal
 * primitives. A value that would serialise differently (an undefined member,
 * a hole, a `toJSON`, a non-finite number) never matches.
 */
export function sameJson(value: unknown, shape: JsonShape): boolean {
  if (shape === null || typeof shape !== 'object') return value === shape;
  if (typeof value !== 'object' || value === null) return false;
  if ('list' in shape) {
    const { list } = shape;
    if (!Array.isArray(value) || value.length !== list.length) return false;
    for (let i = 0; i < list.length; i += 1) if (!sameJson(value[i], list[i]!)) return false;
    return true;
  }
  if (Array.isArray(value) || Object.getPrototypeOf(value) !== Object.prototype) return false;
  const { keys, values } = shape;
  let i = 0;
  // for…in also lists enumerable members added to Object.prototype, which
  // then fail to match: such a value is serialised afresh, never trusted.
  for (const key in value) {
    if (key !== keys[i] || !sameJson((value as Obj)[key], values[i]!)) return false;
    i += 1;
  }
  return i === keys.length && typeof (value as Obj).toJSON !== 'function';
}

/** JSON texts of objects, kept by identity and used only while the object is unchanged. */
export class JsonTextCache {
  #entries = new WeakMap<object, { text: string; shape: JsonShape }>();

  /** The text remembered for `value`, when `value` still serialises to it. */
  known(value: unknown): string | undefined {
    if (typeof value !== 'object' || value === null) return undefined;
    const entry = this.#entries.get(value);
    return entry && sameJson(value, entry.shape) ? entry.text : undefined;
  }

  /** Remembers `text`, which must be `JSON.stringify(value)`. */
  remember(value: object, text: string): void {
    this.#entries.set(value, { text, shape: jsonShape(JSON.parse(text)) });
  }
}
