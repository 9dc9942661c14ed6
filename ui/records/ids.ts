// Identifiers, kinds and the text forms used to compare and address records.

export const ID_ALPHABET = '0123456789abcdefghjkmnpqrstvwxyz';

/** A record id: a lower-case kind, a colon, 1–200 non-space characters. */
export const REFERENCE_RE = /^[a-z]+:[^\s]{1,200}$/;

export function isReference(value: unknown): value is string {
  return typeof value === 'string' && REFERENCE_RE.test(value);
}

/**
 * The 26-character identifier for a time and 10 bytes: ten base-32 digits of the
 * millisecond time (most significant first, higher digits dropped), then the 80
 * bits of the bytes five at a time. A missing byte counts as 0.
 */
export function encodeId(timeMs: number, bytes: ArrayLike<number>): string {
  let t = Math.floor(timeMs);
  if (!(t > 0)) t = 0;
  const out: string[] = new Array<string>(26);
  for (let i = 9; i >= 0; i--) {
    out[i] = ID_ALPHABET[t % 32]!;
    t = Math.floor(t / 32);
  }
  let acc = 0;
  let bits = 0;
  let pos = 10;
  for (let b = 0; b < 10; b++) {
    acc = (acc << 8) | ((bytes[b] ?? 0) & 0xff);
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out[pos++] = ID_ALPHABET[(acc >>> bits) & 31]!;
    }
    acc &= (1 << bits) - 1;
  }
  return out.join('');
}

function randomBytes(now: number): Uint8Array {
  const bytes = new Uint8Array(10);
  try {
    globalThis.crypto.getRandomValues(bytes);
  } catch {
    // Without a random source the ids stay time-ordered and distinct enough for a
    // single writer; the fallback is part of the id contract, not a security measure.
    for (let t = 0; t < 10; t++) bytes[t] = (now * (t + 7)) & 0xff;
  }
  return bytes;
}

/** A fresh identifier for the current time. */
export function newId(now: number = Date.now()): string {
  return encodeId(now, randomBytes(now));
}

/** The text after the first colon (the whole id when there is none). */
export function idTail(id: string): string {
  const colon = id.indexOf(':');
  return colon < 0 ? id : id.slice(colon + 1);
}

const ITEM_PREFIXES = new Set(['todo', 'event', 'note', 'item']);

/** The kind a record id names; todos, events and notes are all items. */
export function kindOfId(id: string): string {
  const colon = id.indexOf(':');
  const prefix = colon < 0 ? id : id.slice(0, colon);
  return ITEM_PREFIXES.has(prefix) ? 'item' : prefix;
}

const LETTER_FOLDS: Record<string, string> = { đ: 'd', Đ: 'd', ł: 'l', Ł: 'l', ß: 'ss', ø: 'o', Ø: 'o' };

/** The comparison form of a title or name: no accents, folded letters, lower case, single spaces. */
export function normalizeText(text: string): string {
  return String(text)
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[đĐłŁßøØ]/g, (ch) => LETTER_FOLDS[ch] ?? ch)
    .toLowerCase()
    .replace(/\s+/g, ' ')
    .trim();
}

/** A URL-safe name for a title; "untitled" when nothing usable remains. */
export function slugify(text: string, maxLength = 60): string {
  const slug = normalizeText(text)
    .replace(/&/g, ' ')
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, maxLength)
    .replace(/-+$/, '');
  return slug || 'untitled';
}
