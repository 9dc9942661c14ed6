// The sentences import shows. Converter and PDF library failures pass through
// one mapping so that a decoder's or parser's own wording never reaches the
// user where a plainer sentence exists.
import { FORMAT_LIST_TEXT } from './book-files';

export const MSG = {
  unsupported: `Supported formats: ${FORMAT_LIST_TEXT}`,
  size: 'Choose non-empty books up to 8 MiB each',
  allowance: 'Your encrypted library has reached its current 32 MiB file allowance',
  couldNotImport: 'Could not import this book',
  pdfTimeout: 'This PDF took too long to open. Try a repaired or simplified copy.',
  pdfPassword: 'Unlock this password-protected PDF before importing it.',
  pdfDamaged: 'This PDF appears damaged or incomplete. Try opening and saving a fresh copy.',
  encoding: 'This text uses an unsupported character encoding. Try a UTF-8 or UTF-16 copy.',
  notReady: 'Wait for your library to open',
  tooMany: 'Import up to 1,000 files at a time',
  noneSupported: `No supported books found. Choose ${FORMAT_LIST_TEXT}.`,
  pendingBlocks: 'Some books could not be imported. Retry or clear the pending imports in your library.',
  needsAttention: 'Some books still need attention.',
} as const;

const DECODING = [
  /encoded data was not valid/i,
  /encoding.*(invalid|not supported)/is,
  /unsupported.*encoding/is,
];
const DAMAGED_PDF = /invalid pdf structure|invalid pdf header|no pdf header/i;

/** Maps a conversion or PDF failure text to the sentence the user sees. */
export function mapImportMessage(message: string): string {
  if (DECODING.some((pattern) => pattern.test(message))) return MSG.encoding;
  if (DAMAGED_PDF.test(message)) return MSG.pdfDamaged;
  return message;
}

export function errorMessage(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message.trim()) return error.message;
  if (typeof error === 'string' && error.trim()) return error;
  if (error && typeof error === 'object' && 'message' in error) {
    const { message } = error as { message: unknown };
    if (typeof message === 'string' && message.trim()) return message;
  }
  return fallback;
}
