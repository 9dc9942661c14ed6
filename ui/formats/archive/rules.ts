// What a RAR, 7-Zip or tar comic may hold, decided from the archive's listing
// before a byte is decompressed, and the budget its real output is held to
// while pages come out. Plain functions: the decoding worker runs them, and
// the tests run them over hand-made listings.
import { fail, MSG } from '../errors';

export const MAX_ARCHIVE_ENTRIES = 2000;
export const MAX_PAGE_BYTES = 8_388_608;
export const MAX_EXPANDED_BYTES = 33_554_432;
const MAX_PATH = 500;

/** One entry as the archive library lists it. */
export interface ListedEntry {
  path: string;
  /** `file`, `directory`, another kind the library names, or none at all. */
  type: string | undefined;
  size: number;
}

const CONTROL = /[\u0000-\u001f\u007f]/;
// Names that, used as keys of a plain object anywhere down the line, would
// reach the object's prototype instead of a page.
const FORBIDDEN_SEGMENTS = new Set(['__proto__', 'constructor', 'prototype']);
const PAGE = /\.(png|jpe?g|gif|webp)$/i;

/** A file entry: typed as one, or untyped with a name that is not a folder's and some content. */
export function isFileEntry(entry: ListedEntry): boolean {
  if (entry.type !== undefined) return entry.type === 'file';
  return !entry.path.endsWith('/') && entry.size > 0;
}

/**
 * A path a comic may use. A leading `./` (as tar writes it) is the archive's
 * own folder, not a way out of it; `..` anywhere is.
 */
export function isSafeArchivePath(path: unknown): path is string {
  if (typeof path !== 'string' || path.length > MAX_PATH) return false;
  if (path.startsWith('/') || path.includes('\\') || CONTROL.test(path)) return false;
  return path.split('/').every((segment) => segment !== '..' && !FORBIDDEN_SEGMENTS.has(segment));
}

/** Entries worth decompressing: page images and the ComicInfo metadata. */
export function isWantedPath(path: string): boolean {
  return PAGE.test(path) || path.split('/').pop()?.toLowerCase() === 'comicinfo.xml';
}

/**
 * Checks the whole listing before anything is extracted and returns its file
 * entries. Declared sizes are only the archive's word; `ExpansionBudget` holds
 * the real output to the same limits.
 */
export function checkListing(listing: unknown): ListedEntry[] {
  if (!Array.isArray(listing) || listing.length > MAX_ARCHIVE_ENTRIES) fail(MSG.comicEntries);
  const files: ListedEntry[] = [];
  const seen = new Set<string>();
  let total = 0;
  for (const entry of listing as ListedEntry[]) {
    if (!isFileEntry(entry)) continue;
    if (!isSafeArchivePath(entry.path)) fail(MSG.comicPath);
    if (seen.has(entry.path)) fail(MSG.comicDuplicate);
    seen.add(entry.path);
    if (!Number.isInteger(entry.size) || entry.size < 0 || entry.size > MAX_PAGE_BYTES)
      fail(MSG.comicPageSize);
    total += entry.size;
    if (total > MAX_EXPANDED_BYTES) fail(MSG.comicExpansion);
    files.push(entry);
  }
  return files;
}

/**
 * Counts what extraction really produces. The decoder writes an entry into a
 * buffer of the size it is given and never past it, so charging each buffer
 * before it is made bounds memory by the limits whatever the headers claim;
 * the receiving side charges the bytes it got once more.
 */
export class ExpansionBudget {
  private used = 0;

  take(bytes: number): void {
    if (!Number.isInteger(bytes) || bytes < 0 || bytes > MAX_PAGE_BYTES) fail(MSG.comicReadingLimit);
    if (this.used + bytes > MAX_EXPANDED_BYTES) fail(MSG.comicReadingLimit);
    this.used += bytes;
  }
}
