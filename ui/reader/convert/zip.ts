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
    entries.push({ name, size });
    offset = nameStart + nameLength + extraLength + u16(offset + 32);
  }
  return entries;
}

export function isExtracted(name: string): boolean {
  return name === 'mimetype' || EXTRACTED.test(name);
}

/** Reads a ZIP-based book: limits first, then only the entries a reader can use. */
export function readZip(data: Uint8Array): ZipFiles {
  const entries = readCentralDirectory(data);
  const chosen = new Map<string, string>();
  let index = 0;
  let inflated: Record<string, Uint8Array>;
  try {
    inflated = unzipSync(data, {
      filter: (file) => {
        const entry = entries[index++];
        if (!entry || !isExtracted(entry.name)) return false;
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
