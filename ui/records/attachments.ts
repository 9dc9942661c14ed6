// Stored book files in the notebook. The Base64 data is checked by its characters and
// length only: decoding 32 MiB on every save would cost more than the whole check.

import { invalid } from './errors';

export const MAX_FILE_BYTES = 8_388_608;
export const MAX_ATTACHMENT_BYTES = 33_554_432;
export const MAX_ATTACHMENTS = 1000;
const MAX_DATA_CHARS = 11_184_812;

export const ATTACHMENT_MESSAGE = 'Invalid attachment (maximum 8 MiB per file)';
export const ALLOWANCE_MESSAGE = 'Attachments exceed the 32 MiB vault allowance. Remove an attachment first.';

export interface Attachment {
  id: string;
  note: string;
  name: string;
  mime: string;
  size: number;
  data: string;
  added: string;
}

const KEY_RE = /^[A-Za-z0-9:_-]{1,100}$/;
const NAME_BAD_RE = /[\u0000-\u001f\u007f-\u009f/\\]/;
const MIME_RE = /^[\w.+-]+\/[\w.+-]+$/;
// Searching for one character outside the alphabet is the fastest scan the regex
// engine offers (an anchored "all characters valid" pattern backtracks and is
// markedly slower on 32 MiB); the fill characters are then checked by position.
const OUTSIDE_ALPHABET_RE = /[^A-Za-z0-9+/=]/;

/** The byte length standard padded Base64 text decodes to, or -1 when it is not such text. */
export function base64DecodedLength(data: string): number {
  const n = data.length;
  if (n % 4 !== 0 || OUTSIDE_ALPHABET_RE.test(data)) return -1;
  const fill = data.indexOf('=');
  if (fill >= 0 && (fill < n - 2 || (fill === n - 2 && data[n - 1] !== '='))) return -1;
  const pad = fill < 0 ? 0 : n - fill;
  return (n / 4) * 3 - pad;
}

// Every save checks the whole notebook, but stored files are almost never replaced:
// remember which exact field values were found valid, keyed by the entry object,
// so a commit re-scans only files it has not seen. Fields are compared by value on
// every check, so an entry changed in place is checked again.
const validated = new WeakMap<object, readonly unknown[]>();
const FIELDS = ['id', 'note', 'name', 'mime', 'size', 'data', 'added'] as const;

/** Whether one attachment follows the rules (fields, name, type, data and size agreeing). */
export function attachmentValid(value: unknown): value is Attachment {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const a = value as Record<string, unknown>;
  const seen = validated.get(a);
  if (seen && FIELDS.every((key, i) => a[key] === seen[i])) return true;
  if (!fieldsValid(a)) return false;
  validated.set(
    a,
    FIELDS.map((key) => a[key]),
  );
  return true;
}

/**
 * Takes an entry as checked without scanning its data again: for copies of
 * entries that another thread of the app has just checked (the save worker
 * checks every vault it opens before it hands the entries over).
 */
export function noteCheckedAttachment(entry: object): void {
  const a = entry as Record<string, unknown>;
  validated.set(
    a,
    FIELDS.map((key) => a[key]),
  );
}

function fieldsValid(a: Record<string, unknown>): boolean {
  if (typeof a.id !== 'string' || !KEY_RE.test(a.id)) return false;
  if (typeof a.note !== 'string' || !KEY_RE.test(a.note)) return false;
  const name = a.name;
  if (
    typeof name !== 'string' ||
    name.length < 1 ||
    name.length > 240 ||
    name.trim() === '' ||
    NAME_BAD_RE.test(name)
  ) {
    return false;
  }
  if (typeof a.mime !== 'string' || a.mime.length > 120 || !MIME_RE.test(a.mime)) return false;
  const size = a.size;
  if (!Number.isSafeInteger(size) || (size as number) < 1 || (size as number) > MAX_FILE_BYTES) return false;
  if (typeof a.data !== 'string' || a.data.length > MAX_DATA_CHARS) return false;
  if (base64DecodedLength(a.data) !== size) return false;
  return typeof a.added === 'string' && a.added.length <= 40;
}

/** Checks the whole attachment list; throws the first violation. */
export function checkAttachments(list: readonly unknown[]): void {
  const ids = new Set<string>();
  let total = 0;
  for (const entry of list) {
    if (!attachmentValid(entry)) throw invalid(ATTACHMENT_MESSAGE, 'attachments');
    if (ids.has(entry.id)) throw invalid('Duplicate attachment', 'attachments');
    ids.add(entry.id);
    total += entry.size;
  }
  if (total > MAX_ATTACHMENT_BYTES) throw invalid(ALLOWANCE_MESSAGE, 'attachments');
}

/** A file name made safe for storage: no control characters or slashes, at most 240 characters. */
export function storedFileName(name: string): string {
  return name.replace(/[\u0000-\u001f\u007f-\u009f/\\]/g, '_').slice(0, 240);
}
