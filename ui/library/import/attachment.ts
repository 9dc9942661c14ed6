// The stored copy of an imported file: an entry of the notebook's attachment
// list, kept inside the encrypted vault.
import { MAX_ATTACHMENT_BYTES, MAX_FILE_BYTES, storedFileName, type Attachment } from '../../records';
import { encodeBase64 } from '../../kit/base64';
import { mediaTypeFor, type BookExtension } from '../../formats/book-files';

export const MAX_BOOK_BYTES = MAX_FILE_BYTES;
export const MAX_LIBRARY_BYTES = MAX_ATTACHMENT_BYTES;
export const MAX_NAME_LENGTH = 240;

export type BookAttachment = Attachment;

/** Cuts to `max` UTF-16 units without leaving half of a surrogate pair behind. */
export function cutText(text: string, max: number): string {
  if (text.length <= max) return text;
  const cut = text.slice(0, max);
  const last = cut.charCodeAt(cut.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? cut.slice(0, -1) : cut;
}

/** A stored name may not hold path separators or control characters. */
export function cleanFileName(name: string): string {
  return storedFileName(cutText(name, MAX_NAME_LENGTH));
}

export async function sha256Hex(bytes: Uint8Array<ArrayBuffer>): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  let hex = '';
  for (const byte of digest) hex += byte.toString(16).padStart(2, '0');
  return hex;
}

export function attachmentIdFor(hex: string): string {
  return `book-${hex}`;
}

export function buildAttachment(input: {
  id: string;
  note: string;
  fileName: string;
  ext: BookExtension;
  bytes: Uint8Array;
  added: Date;
}): BookAttachment {
  return {
    id: input.id,
    note: input.note,
    name: cleanFileName(input.fileName),
    mime: mediaTypeFor(input.ext),
    size: input.bytes.byteLength,
    data: encodeBase64(input.bytes),
    added: input.added.toISOString(),
  };
}
