// The plaintext of a vault is the UTF-8 of JSON.stringify(document). Nearly all
// of it, in a full library, is the Base64 of the stored book files, and those
// attachment entries never change once stored (the record layer replaces
// objects rather than editing them). Re-serialising and re-encoding 32 MiB on
// every reading-position save was the bulk of a commit's cost, so the bytes of
// each attachment entry are kept per object and spliced into the output.

const utf8 = new TextEncoder();

interface CachedEntry {
  keys: string[];
  values: unknown[];
  bytes: Uint8Array;
}

/**
 * Serialised bytes of attachment entries, keyed by object identity. An entry
 * is reused only while every field still holds the same primitive value, so
 * an object edited in place against the rules is encoded afresh rather than
 * written stale.
 */
export class AttachmentBytesCache {
  #entries = new WeakMap<object, CachedEntry>();

  bytesOf(entry: object): Uint8Array {
    const cached = this.#entries.get(entry);
    if (cached && unchanged(entry, cached)) return cached.bytes;
    const bytes = utf8.encode(JSON.stringify(entry));
    const fields = Object.entries(entry);
    if (fields.every(([, v]) => v === null || typeof v !== 'object')) {
      this.#entries.set(entry, { keys: fields.map(([k]) => k), values: fields.map(([, v]) => v), bytes });
    }
    return bytes;
  }
}

function unchanged(entry: object, cached: CachedEntry): boolean {
  const keys = Object.keys(entry);
  if (keys.length !== cached.keys.length) return false;
  const record = entry as Record<string, unknown>;
  return keys.every((k, i) => k === cached.keys[i] && record[k] === cached.values[i]);
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return (
    typeof value === 'object' &&
    value !== null &&
    !Array.isArray(value) &&
    typeof (value as { toJSON?: unknown }).toJSON !== 'function'
  );
}

/** Collects text and byte pieces and joins them into one buffer at the end. */
class PieceWriter {
  #parts: Uint8Array[] = [];
  #pending: string[] = [];
  #size = 0;

  text(piece: string): void {
    this.#pending.push(piece);
  }

  bytes(piece: Uint8Array): void {
    this.#flush();
    this.#parts.push(piece);
    this.#size += piece.byteLength;
  }

  finish(): Uint8Array<ArrayBuffer> {
    this.#flush();
    if (this.#parts.length === 1 && this.#parts[0]!.byteOffset === 0) {
      const only = this.#parts[0]!;
      if (only.byteLength === only.buffer.byteLength) return only as Uint8Array<ArrayBuffer>;
    }
    const out = new Uint8Array(this.#size);
    let at = 0;
    for (const part of this.#parts) {
      out.set(part, at);
      at += part.byteLength;
    }
    return out;
  }

  #flush(): void {
    if (this.#pending.length === 0) return;
    const encoded = utf8.encode(this.#pending.join(''));
    this.#pending = [];
    this.#parts.push(encoded);
    this.#size += encoded.byteLength;
  }
}

/**
 * UTF-8 of the compact JSON of `document`, byte for byte what
 * `new TextEncoder().encode(JSON.stringify(document))` gives, with the
 * attachment entries taken from `cache` when one is given.
 */
export function encodePlaintext(document: object, cache?: AttachmentBytesCache): Uint8Array<ArrayBuffer> {
  const doc = document as Record<string, unknown>;
  const notebook = doc.notebook;
  // Without stored files there is nothing to reuse, and one pass is quickest.
  if (
    !cache ||
    !isPlainObject(doc) ||
    !isPlainObject(notebook) ||
    !Array.isArray(notebook.attachments) ||
    notebook.attachments.length === 0 ||
    typeof (notebook.attachments as { toJSON?: unknown }).toJSON === 'function'
  ) {
    return utf8.encode(JSON.stringify(document));
  }
  const out = new PieceWriter();
  writeObject(out, doc, 'notebook', () =>
    writeObject(out, notebook, 'attachments', () =>
      writeAttachments(out, notebook.attachments as unknown[], cache),
    ),
  );
  return out.finish();
}

/**
 * Writes `{"k":v,…}` as JSON.stringify would, except that the member named
 * `specialKey` (known to hold an object or array) is written by `writeSpecial`.
 */
function writeObject(
  out: PieceWriter,
  object: Record<string, unknown>,
  specialKey: string,
  writeSpecial: () => void,
): void {
  out.text('{');
  let first = true;
  for (const key of Object.keys(object)) {
    const plain = key === specialKey ? '' : (JSON.stringify(object[key]) as string | undefined);
    // JSON.stringify leaves out members whose value has no JSON form.
    if (plain === undefined) continue;
    out.text(`${first ? '' : ','}${JSON.stringify(key)}:`);
    first = false;
    if (key === specialKey) writeSpecial();
    else out.text(plain);
  }
  out.text('}');
}

function writeAttachments(out: PieceWriter, list: unknown[], cache: AttachmentBytesCache): void {
  out.text('[');
  for (let i = 0; i < list.length; i += 1) {
    if (i > 0) out.text(',');
    const entry = list[i];
    if (isPlainObject(entry)) out.bytes(cache.bytesOf(entry));
    else out.text((JSON.stringify(entry) as string | undefined) ?? 'null');
  }
  out.text(']');
}
