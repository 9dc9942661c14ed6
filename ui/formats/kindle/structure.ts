// The quick look at a Kindle file's record structure, made before a parser
// ever sees it (on the page, and again in the decoding worker): enough to
// refuse files that are not Kindle books, are DRM protected or promise more
// text than a reader can hold, and to tell a KF8 book from an older MOBI one.
// All numbers in these files are big-endian.
import { fail, MSG } from '../errors';

const RECORD_TABLE = 78;
const MAX_RECORDS = 8192;
const MAX_TEXT_LENGTH = 33_554_432;
const MAX_TEXT_RECORDS = 4096;
const MAX_EXTH_RECORDS = 1000;
const EXTH_KF8_BOUNDARY = 121;
const NO_BOUNDARY = 0xffffffff;

function view(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

function tag(bytes: Uint8Array, at: number): string {
  return String.fromCharCode(...bytes.subarray(at, at + 4));
}

/** Offsets of the file's records, checked to lie in order inside the file. */
function recordOffsets(bytes: Uint8Array): number[] {
  if (bytes.length < 100) fail(MSG.kindleNotBook);
  const data = view(bytes);
  const count = data.getUint16(76);
  const tableEnd = RECORD_TABLE + 8 * count;
  if (count === 0 || count > MAX_RECORDS || tableEnd > bytes.length) fail(MSG.kindleRecordTable);
  const offsets: number[] = [];
  let previous = tableEnd;
  for (let i = 0; i < count; i++) {
    const offset = data.getUint32(RECORD_TABLE + 8 * i);
    if (offset < previous || offset >= bytes.length) fail(MSG.kindleRecordOffset);
    offsets.push(offset);
    previous = offset;
  }
  return offsets;
}

/**
 * Refuses what no Kindle reader here can read: anything without a record
 * table, files whose records lie outside them, DRM, and books whose text
 * would not fit the reading limits. Every book header counts, so a combined
 * MOBI/KF8 file cannot hide DRM in its second part.
 */
export function checkKindleStructure(bytes: Uint8Array): void {
  const data = view(bytes);
  let headers = 0;
  for (const offset of recordOffsets(bytes)) {
    if (offset + 40 > bytes.length || tag(bytes, offset + 16) !== 'MOBI') continue;
    headers++;
    if (data.getUint16(offset + 12) !== 0) fail(MSG.kindleDrm);
    if (data.getUint32(offset + 4) > MAX_TEXT_LENGTH || data.getUint16(offset + 8) > MAX_TEXT_RECORDS) {
      fail(MSG.kindleLimit);
    }
  }
  if (headers === 0) fail(MSG.kindleUnsupported);
}

/** Where the metadata of the first book header names the start of a KF8 part, if it does. */
function boundaryRecord(bytes: Uint8Array): number | undefined {
  const data = view(bytes);
  const first = data.getUint32(RECORD_TABLE);
  if (first + 24 > bytes.length) return undefined;
  const exth = first + 16 + data.getUint32(first + 20);
  if (exth + 12 > bytes.length || tag(bytes, exth) !== 'EXTH') return undefined;
  const count = data.getUint32(exth + 8);
  let at = exth + 12;
  for (let i = 0; i < count && i < MAX_EXTH_RECORDS && bytes.length - at >= 8; i++) {
    const type = data.getUint32(at);
    const length = data.getUint32(at + 4);
    if (length < 8 || at + length > bytes.length) fail(MSG.kindleMetadata);
    if (type === EXTH_KF8_BOUNDARY && length >= 12 && data.getUint32(at + 8) !== NO_BOUNDARY) return at + 8;
    at += length;
  }
  return undefined;
}

function versionIsKf8(bytes: Uint8Array): boolean {
  const data = view(bytes);
  const first = data.getUint32(RECORD_TABLE);
  return first + 40 <= bytes.length && data.getUint32(first + 36) >= 8;
}

/**
 * A KF8 book: the first header's file version is 8 or more, or its metadata
 * (EXTH) names the record where the KF8 part of a combined file begins.
 */
export function isKf8(bytes: Uint8Array): boolean {
  return versionIsKf8(bytes) || boundaryRecord(bytes) !== undefined;
}

/**
 * The older MOBI edition a combined MOBI/KF8 file carries beside its KF8 part:
 * a copy whose metadata no longer points at the KF8 part, so a MOBI reader
 * reads the first edition. Undefined for a file that is not combined.
 */
export function mobiEditionOf(bytes: Uint8Array): Uint8Array | undefined {
  if (versionIsKf8(bytes)) return undefined;
  const at = boundaryRecord(bytes);
  if (at === undefined) return undefined;
  const copy = bytes.slice();
  view(copy).setUint32(at, NO_BOUNDARY);
  return copy;
}
