import { unzipSync } from 'fflate';
import { fail, MSG } from './errors';
import { tryUtf8 } from './decode';

const MAX_ENTRIES = 2000;
const MAX_ENTRY_BYTES = 16_777_216;
const MAX_TOTAL_BYTES = 33_554_432;
const EXTRACTED = /\.(xml|rels|opf|ncx|xhtml|html|htm|fb2|png|jpg|jpeg|gif|webp)$/i;

/** Extracted entries by archive path; a Map so no name can reach inherited keys. */
export type ZipFiles = Map<string, Uint8Array>;

// Code page 437, the encoding ZIP tools wrote names in before the UTF-8 flag existed.
const CP437_HIGH =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

function cp437(bytes: Uint8Array): string {
  let out = '';
  for (const b of bytes) out += b < 0x80 ? String.fromCharCode(b) : CP437_HIGH[b - 0x80];
  return out;
}

interface CentralEntry {
  name: string;
  size: number;
  /** Offset of the local header, or -1 when it sits in a ZIP64 field. */
  local: number;
}

function damaged(): never {
  return fail(MSG.zipDamaged);
}

/**
 * Reads the central directory the way the inflating library walks it (same
 * record count and order), so the per-entry filter can be matched to it by
 * position. Every limit is checked here, before a single byte is inflated.
 */
function readCentralDirectory(data: Uint8Array): CentralEntry[] {
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  const u16 = (i: number) => (i + 2 <= data.length ? view.getUint16(i, true) : damaged());
  const u32 = (i: number) => (i + 4 <= data.length ? view.getUint32(i, true) : damaged());
  const u64 = (i: number) => u32(i) + u32(i + 4) * 2 ** 32;

  let end = data.length - 22;
  while (end >= 0 && u32(end) !== 0x06054b50) {
    if (data.length - end > 65558) damaged();
    end--;
  }
  if (end < 0) damaged();
  let count = u16(end + 8);
  let offset = u32(end + 16);
  if (end >= 20 && u32(end - 20) === 0x07064b50) {
    const record = u32(end - 12);
    if (u32(record) === 0x06064b50) {
      count = u64(record + 32);
      offset = u64(record + 48);
    }
  }
  if (count > MAX_ENTRIES || u16(end + 10) > MAX_ENTRIES) fail(MSG.zipLimit);

  const entries: CentralEntry[] = [];
  let total = 0;
  for (let i = 0; i < count; i++) {
    // No signature check here on purpose: the inflating library walks records
    // without one, and both walks must agree entry for entry.
    const flags = u16(offset + 8);
    let size = u32(offset + 24);
    const nameLength = u16(offset + 28);
    const extraLength = u16(offset + 30);
    const nameStart = offset + 46;
    if (nameStart + nameLength > data.length) damaged();
    const raw = data.subarray(nameStart, nameStart + nameLength);
    if (size === 0xffffffff) {
      // The real size sits in the ZIP64 extra field; a bomb must not hide behind the marker.
      for (let x = nameStart + nameLength; x + 4 <= nameStart + nameLength + extraLength;) {
        const id = u16(x);
        const length = u16(x + 2);
        if (id === 1 && length >= 8) size = u64(x + 4);
        x += 4 + length;
      }
    }
    // Names without the UTF-8 flag are UTF-8 when they decode as such (what
    // current tools write), otherwise they come from old tools using code page 437.
    const name = flags & 0x800 ? new TextDecoder().decode(raw) : (tryUtf8(raw) ?? cp437(raw));
    if (size > MAX_ENTRY_BYTES) fail(MSG.zipLimit);
    total += size;
    if (total > MAX_TOTAL_BYTES) fail(MSG.zipLimit);
    if (name.startsWith('/') || name.includes('\\') || name.split('/').includes('..')) fail(MSG.zipPath);
    const local = u32(offset + 42);
    entries.push({ name, size, local: local === 0xffffffff ? -1 : local });
    offset = nameStart + nameLength + extraLength + u16(offset + 32);
  }
  return entries;
}

export function isExtracted(name: string): boolean {
  return name === 'mimetype' || EXTRACTED.test(name);
}

/** Reads a ZIP-based book: limits first, then only the entries a reader can use. */
export function readZip(data: Uint8Array): ZipFiles {
  return extract(data, readCentralDirectory(data), isExtracted);
}

/** The names of a ZIP-based book's entries, in archive order, once its limits are checked. */
export function zipEntryNames(data: Uint8Array): string[] {
  return readCentralDirectory(data).map((entry) => entry.name);
}

/**
 * Only the named entries of a ZIP-based book (those present), with every limit
 * of `readZip` checked first: what a cover needs without inflating the book.
 */
export function readZipEntries(data: Uint8Array, wanted: ReadonlySet<string>): ZipFiles {
  return extract(data, readCentralDirectory(data), (name) => wanted.has(name));
}

function extract(data: Uint8Array, entries: CentralEntry[], pick: (name: string) => boolean): ZipFiles {
  const chosen = new Map<string, string>();
  let index = 0;
  let inflated: Record<string, Uint8Array>;
  try {
    inflated = unzipSync(data, {
      filter: (file) => {
        const entry = entries[index++];
        if (!entry || !pick(entry.name)) return false;
        // Sizes were bounded above; a central record that disagrees is a forged archive.
        if (file.originalSize !== entry.size) damaged();
        chosen.set(file.name, entry.name);
        return true;
      },
    });
  } catch (error) {
    // The library's own texts ("invalid zip data", "unknown compression type 12")
    // mean nothing to a reader; they all come down to one sentence.
    if (error instanceof Error && error.name === 'ConvertError') throw error;
    return damaged();
  }
  const files: ZipFiles = new Map();
  for (const [libraryName, name] of chosen) {
    const bytes = inflated[libraryName];
    if (bytes) files.set(name, bytes);
  }
  return files;
}

interface Deferred {
  libraryName: string;
  start: number;
  compressedSize: number;
  size: number;
}

// Read the way the inflating library reads local headers (no bounds check:
// bytes past the end count as zero), so both find the same data.
const raw16 = (d: Uint8Array, i: number) => (d[i] ?? 0) | ((d[i + 1] ?? 0) << 8);

/**
 * Inflates one raw deflate stream with the engine's own decompressor, into at
 * most `size` bytes. Anything unusual (bad data, more output than declared)
 * gives `undefined`, and the caller falls back to the script inflater so the
 * outcome is exactly what it would have been.
 */
async function inflateNative(input: Uint8Array, size: number): Promise<Uint8Array | undefined> {
  try {
    const stream = new DecompressionStream('deflate-raw');
    const writer = stream.writable.getWriter();
    // Failures surface on the reading side; these would only repeat them.
    writer.write(input as Uint8Array<ArrayBuffer>).catch(() => undefined);
    writer.close().catch(() => undefined);
    const reader = stream.readable.getReader();
    const out = new Uint8Array(size);
    let length = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (length + value.length > size) {
        await reader.cancel().catch(() => undefined);
        return undefined;
      }
      out.set(value, length);
      length += value.length;
    }
    return length === size ? out : out.subarray(0, length);
  } catch {
    return undefined;
  }
}

/**
 * `readZip` with deflated entries inflated by the engine's native decompressor,
 * several times faster than the script inflater on large books. The limits,
 * the entries chosen and every refusal are those of `readZip`; any archive the
 * fast path is not sure about (duplicate names, ZIP64 offsets, a stream the
 * native side rejects or that outgrows its declared size) goes through
 * `readZip` itself.
 */
export async function readZipNative(data: Uint8Array): Promise<ZipFiles> {
  if (typeof DecompressionStream === 'undefined') return readZip(data);
  const entries = readCentralDirectory(data);
  const chosen = new Map<string, string>();
  const deferred: Deferred[] = [];
  let plain = true;
  let index = 0;
  let copied: Record<string, Uint8Array>;
  try {
    copied = unzipSync(data, {
      filter: (file) => {
        const entry = entries[index++];
        if (!entry || !isExtracted(entry.name)) return false;
        if (file.originalSize !== entry.size) damaged();
        if (chosen.has(file.name)) plain = false;
        chosen.set(file.name, entry.name);
        if (file.compression !== 8 || entry.local < 0) return true;
        const start = entry.local + 30 + raw16(data, entry.local + 26) + raw16(data, entry.local + 28);
        deferred.push({ libraryName: file.name, start, compressedSize: file.size, size: file.originalSize });
        return false;
      },
    });
  } catch (error) {
    if (error instanceof Error && error.name === 'ConvertError') throw error;
    return damaged();
  }
  // A later entry of the same name replaces an earlier one; only the script
  // inflater's own order of work keeps that exactly as it was.
  if (!plain) return readZip(data);
  for (const entry of deferred) {
    const input = data.subarray(entry.start, entry.start + entry.compressedSize);
    const bytes = await inflateNative(input, entry.size);
    if (!bytes) return readZip(data);
    copied[entry.libraryName] = bytes;
  }
  const files: ZipFiles = new Map();
  for (const [libraryName, name] of chosen) {
    const bytes = copied[libraryName];
    if (bytes) files.set(name, bytes);
  }
  return files;
}
