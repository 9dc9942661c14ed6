import { convertBookHere } from './convert';
import type { BookDocument } from './document';

/** Converts a book file into a book document. */
export function convertBook(bytes: Uint8Array, extension: string): Promise<BookDocument> {
  return convertBookHere(bytes, extension);
}
