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
const BASE64_RE = /^[A-Za-z0-9+/]*={0,2}$/;

/** The byte length standard padded Base64 text decodes to, or -1 when it is not such text. */
export function base64DecodedLength(data: string): number {
  if (data.length % 4 !== 0 || !BASE64_RE.test(data)) return -1;
  let pad = 0;
  if (data.endsWith('==')) pad = 2;
  else if (data.endsWith('=')) pad = 1;
  return (data.length / 4) * 3 - pad;
}

/** Whether one attachment follows the rules (fields, name, type, data and size agreeing). */
export function attachmentValid(value: unknown): value is Attachment {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const a = value as Record<string, unknown>;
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
