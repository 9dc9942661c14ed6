// The archive library reads RAR 5 archives without telling which entries are
// encrypted: it reports "cannot tell", then fails on the first encrypted entry
// with a message about block headers. The RAR 5 block layout marks encryption
// plainly (a record in each file header's extra area), so the entries that
// failed for that reason can be named from the headers themselves.

const SIGNATURE = [0x52, 0x61, 0x72, 0x21, 0x1a, 0x07, 0x01, 0x00];
const HEADER_FILE = 2;
const HEADER_ARCHIVE_ENCRYPTION = 4;
const HEADER_END = 5;
const HAS_EXTRA = 0x1;
const HAS_DATA = 0x2;
const FILE_HAS_TIME = 0x2;
const FILE_HAS_CRC = 0x4;
const EXTRA_ENCRYPTION = 0x1;
// Enough for any comic; a header chain longer than this is not worth walking.
const MAX_BLOCKS = 100_000;

export type Rar5Encryption =
  /** The names are encrypted too, so none can be told apart. */
  | { kind: 'headers' }
  /** Paths of the file entries whose content is encrypted. */
  | { kind: 'entries'; paths: ReadonlySet<string> };

class Cursor {
  constructor(
    private readonly bytes: Uint8Array,
    public at: number,
    private readonly end: number,
  ) {}

  /** A variable-length integer: seven bits a byte, lowest first. */
  vint(): number {
    let value = 0;
    for (let shift = 0; shift < 70; shift += 7) {
      if (this.at >= this.end) throw new RangeError('truncated');
      const byte = this.bytes[this.at++] as number;
      value += (byte & 0x7f) * 2 ** shift;
      if (!(byte & 0x80)) return value;
    }
    throw new RangeError('overlong');
  }

  skip(count: number): void {
    this.at += count;
    if (this.at > this.end) throw new RangeError('truncated');
  }

  text(length: number): string {
    const start = this.at;
    this.skip(length);
    return new TextDecoder().decode(this.bytes.subarray(start, start + length));
  }
}

export function isRar5(bytes: Uint8Array): boolean {
  return SIGNATURE.every((b, i) => bytes[i] === b);
}

/** True when a file header's extra area holds an encryption record. */
function extraMarksEncryption(bytes: Uint8Array, start: number, end: number): boolean {
  const cursor = new Cursor(bytes, start, end);
  while (cursor.at < end) {
    const size = cursor.vint();
    const recordEnd = cursor.at + size;
    if (size < 1 || recordEnd > end) return false;
    if (cursor.vint() === EXTRA_ENCRYPTION) return true;
    cursor.at = recordEnd;
  }
  return false;
}

/**
 * Walks the block headers of a RAR 5 archive. Returns undefined for anything
 * that is not one; a damaged chain ends the walk with what was found so far.
 */
export function rar5Encryption(bytes: Uint8Array): Rar5Encryption | undefined {
  if (!isRar5(bytes)) return undefined;
  const paths = new Set<string>();
  let at = SIGNATURE.length;
  try {
    for (let blocks = 0; blocks < MAX_BLOCKS && at + 4 < bytes.length; blocks++) {
      const cursor = new Cursor(bytes, at + 4, bytes.length);
      const headerSize = cursor.vint();
      const headerEnd = cursor.at + headerSize;
      if (headerSize < 1 || headerEnd > bytes.length) break;
      const fields = new Cursor(bytes, cursor.at, headerEnd);
      const type = fields.vint();
      const flags = fields.vint();
      const extraSize = flags & HAS_EXTRA ? fields.vint() : 0;
      const dataSize = flags & HAS_DATA ? fields.vint() : 0;
      if (type === HEADER_ARCHIVE_ENCRYPTION) return { kind: 'headers' };
      if (type === HEADER_END) break;
      if (type === HEADER_FILE && extraSize > 0) {
        const fileFlags = fields.vint();
        fields.vint(); // unpacked size
        fields.vint(); // attributes
        if (fileFlags & FILE_HAS_TIME) fields.skip(4);
        if (fileFlags & FILE_HAS_CRC) fields.skip(4);
        fields.vint(); // compression
        fields.vint(); // host system
        const name = fields.text(fields.vint());
        if (extraMarksEncryption(bytes, headerEnd - extraSize, headerEnd)) paths.add(name);
      }
      at = headerEnd + dataSize;
    }
  } catch {
    // A header cut short: keep what the complete ones said.
  }
  return { kind: 'entries', paths };
}
