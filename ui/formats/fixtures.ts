// Small books built in code for the conversion tests (unit and real-engine).
import { strToU8, zipSync, type Zippable } from 'fflate';
import { MSG } from './errors';

/** A PNG header claiming the given size; enough for sniffing. */
export function png(width: number, height: number): Uint8Array {
  const b = new Uint8Array(33);
  b.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  const view = new DataView(b.buffer);
  view.setUint32(16, width);
  view.setUint32(20, height);
  return b;
}

export function zip(files: Record<string, string | Uint8Array>): Uint8Array {
  const entries: Zippable = {};
  for (const [name, content] of Object.entries(files)) {
    entries[name] = typeof content === 'string' ? strToU8(content) : content;
  }
  return zipSync(entries);
}

const CONTAINER = `<?xml version="1.0"?>
<container xmlns="urn:oasis:names:tc:opendocument:xmlns:container" version="1.0">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>`;

export interface EpubChapter {
  id: string;
  href: string;
  body: string;
  linear?: boolean;
  title?: string;
}

/** A small EPUB 3 with a package in OEBPS/, chapters and optional extra files. */
export function epub(
  chapters: EpubChapter[],
  options: { metadata?: string; manifest?: string; extra?: Record<string, string | Uint8Array> } = {},
): Record<string, string | Uint8Array> {
  const items = chapters
    .map((c) => `<item id="${c.id}" href="${c.href}" media-type="application/xhtml+xml"/>`)
    .join('');
  const spine = chapters
    .map((c) => `<itemref idref="${c.id}"${c.linear === false ? ' linear="no"' : ''}/>`)
    .join('');
  const files: Record<string, string | Uint8Array> = {
    mimetype: 'application/epub+zip',
    'META-INF/container.xml': CONTAINER,
    'OEBPS/content.opf': `<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">${options.metadata ?? '<dc:title>Sample</dc:title>'}</metadata>
  <manifest>${items}${options.manifest ?? ''}</manifest>
  <spine>${spine}</spine>
</package>`,
  };
  for (const c of chapters) {
    files[`OEBPS/${c.href}`] = `<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head>${c.title === undefined ? '' : `<title>${c.title}</title>`}</head><body>${c.body}</body></html>`;
  }
  return { ...files, ...options.extra };
}

/**
 * Raw DEFLATE data that inflates to `length` zero bytes, the way a ZIP bomb is
 * built: one block whose own Huffman codes spend 1 bit on "copy 258 bytes"
 * and 1 bit on "from 1 byte back", so 64 MiB take 64 KB and 1 GiB 1 MB.
 */
export function deflatedZeros(length: number): Uint8Array {
  // Two bits per copy of 258 bytes, and per literal of the remainder.
  const out = new Uint8Array(Math.ceil(length / 1032) + 128);
  let at = 0;
  let pending = 0;
  let count = 0;
  const bits = (value: number, width: number) => {
    pending |= value << count;
    count += width;
    for (; count >= 8; count -= 8, pending >>>= 8) out[at++] = pending & 0xff;
  };
  // Huffman codes go most significant bit first.
  const code = (value: number, width: number) => {
    let reversed = 0;
    for (let i = 0; i < width; i++) reversed |= ((value >> i) & 1) << (width - 1 - i);
    bits(reversed, width);
  };
  bits(1, 1); // last block
  bits(2, 2); // its own codes
  bits(29, 5); // 286 literal/length codes
  bits(0, 5); // 1 distance code
  bits(14, 4); // 18 code-length codes
  // Code-length code lengths, in the format's order (16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1):
  // 18 (a run of zeros) gets 1 bit, lengths 1 and 2 get 2 bits each.
  for (const width of [0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2]) bits(width, 3);
  const zeros = (run: number) => {
    code(0, 1);
    bits(run - 11, 7);
  };
  // Literal 0 and end of block: 2 bits; length 258 (symbol 285): 1 bit; distance 1: 1 bit.
  code(0b11, 2); // symbol 0: length 2
  zeros(138);
  zeros(117); // symbols 1–255
  code(0b11, 2); // symbol 256: length 2
  zeros(28); // symbols 257–284
  code(0b10, 2); // symbol 285: length 1
  code(0b10, 2); // distance code 0: length 1
  let left = length;
  if (left > 0) {
    code(0b10, 2); // literal 0
    left--;
  }
  for (; left >= 258; left -= 258) code(0b00, 2); // length 258, distance 1
  for (; left > 0; left--) code(0b10, 2);
  code(0b11, 2); // end of block
  if (count > 0) out[at++] = pending & 0xff;
  return out.slice(0, at);
}

export interface RawEntry {
  name: string;
  /** The stored or compressed bytes as they sit in the file. */
  data: Uint8Array;
  /** 8 deflated (default), 0 stored. */
  method?: number;
  /** Expanded size as the archive declares it. */
  size: number;
}

/**
 * A ZIP written byte by byte, so its sizes and offsets can lie. `records`
 * lists the central directory (default: one record per entry); each record
 * names the entry whose local header and data it points at (`shift` bytes
 * further on, to point into the middle of it).
 */
export function rawZip(
  entries: RawEntry[],
  records: { entry: number; name: string; size?: number; shift?: number }[] = entries.map((e, i) => ({
    entry: i,
    name: e.name,
  })),
): Uint8Array {
  const encoder = new TextEncoder();
  const parts: Uint8Array[] = [];
  const offsets: number[] = [];
  let offset = 0;
  const header = (length: number, fill: (view: DataView) => void, name: Uint8Array) => {
    const bytes = new Uint8Array(length + name.length);
    fill(new DataView(bytes.buffer));
    bytes.set(name, length);
    return bytes;
  };
  for (const entry of entries) {
    const name = encoder.encode(entry.name);
    const local = header(
      30,
      (v) => {
        v.setUint32(0, 0x04034b50, true);
        v.setUint16(4, 20, true);
        v.setUint16(8, entry.method ?? 8, true);
        v.setUint32(18, entry.data.length, true);
        v.setUint32(22, entry.size, true);
        v.setUint16(26, name.length, true);
      },
      name,
    );
    offsets.push(offset);
    parts.push(local, entry.data);
    offset += local.length + entry.data.length;
  }
  const directory = offset;
  for (const record of records) {
    const entry = entries[record.entry] as RawEntry;
    const name = encoder.encode(record.name);
    const central = header(
      46,
      (v) => {
        v.setUint32(0, 0x02014b50, true);
        v.setUint16(4, 20, true);
        v.setUint16(6, 20, true);
        v.setUint16(10, entry.method ?? 8, true);
        v.setUint32(20, entry.data.length, true);
        v.setUint32(24, record.size ?? entry.size, true);
        v.setUint16(28, name.length, true);
        v.setUint32(42, (offsets[record.entry] as number) + (record.shift ?? 0), true);
      },
      name,
    );
    parts.push(central);
    offset += central.length;
  }
  const end = new Uint8Array(22);
  const view = new DataView(end.buffer);
  view.setUint32(0, 0x06054b50, true);
  view.setUint16(8, records.length, true);
  view.setUint16(10, records.length, true);
  view.setUint32(12, offset - directory, true);
  view.setUint32(16, directory, true);
  parts.push(end);
  const out = new Uint8Array(offset + end.length);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

const MiB = 1_048_576;

export interface ZipBomb {
  name: string;
  bytes: Uint8Array;
  /** The sentence that must refuse it. */
  message: string;
  /** Refused from the central directory alone, before anything is inflated. */
  directory: boolean;
}

/**
 * Archives that lie about their sizes, as hostile files are built. `padding`
 * adds a stored entry no reader extracts, to make the archive that many bytes
 * larger (so it is inflated in a worker rather than on the page).
 */
export function zipBombs(padding = 0): ZipBomb[] {
  const pad: RawEntry[] = padding
    ? [{ name: 'padding.bin', data: new Uint8Array(padding), method: 0, size: padding }]
    : [];
  const archive = (entries: RawEntry[], records?: Parameters<typeof rawZip>[1]) =>
    rawZip(
      [...pad, ...entries],
      records?.map((record) => ({ ...record, entry: record.entry + pad.length })),
    );
  const shared = { name: 'OEBPS/c.xhtml', data: deflatedZeros(16_000), size: 16_000 };
  return [
    {
      name: 'an entry declaring 2,000 bytes that inflates to 64 MiB',
      bytes: archive([{ name: 'OEBPS/c.xhtml', data: deflatedZeros(64 * MiB), size: 2000 }]),
      message: MSG.zipDamaged,
      directory: false,
    },
    {
      name: 'an entry declaring 1 GiB, honestly',
      bytes: archive([{ name: 'OEBPS/c.xhtml', data: deflatedZeros(1024 * MiB), size: 1024 * MiB }]),
      message: MSG.zipLimit,
      directory: true,
    },
    {
      name: '1,990 directory entries over one stream',
      bytes: archive(
        [shared],
        Array.from({ length: 1990 }, (_, i) => ({ entry: 0, name: `OEBPS/c${i}.xhtml` })),
      ),
      message: MSG.zipDamaged,
      directory: true,
    },
    {
      name: 'an entry that inflates to fewer bytes than declared',
      bytes: archive([{ name: 'OEBPS/c.xhtml', data: deflatedZeros(1000), size: 2000 }]),
      message: MSG.zipDamaged,
      directory: false,
    },
  ];
}

export interface TarEntry {
  name: string;
  content?: string | Uint8Array;
  /** The size the header claims, when it should differ from the content's. */
  declaredSize?: number;
  /** `0` file (the default), `5` folder. */
  type?: '0' | '5';
}

/** A ustar archive, as a tar comic is written; headers may lie about sizes. */
export function tar(entries: TarEntry[]): Uint8Array {
  const blocks: Uint8Array[] = [];
  const octal = (value: number, width: number) => value.toString(8).padStart(width - 1, '0');
  for (const entry of entries) {
    const data =
      typeof entry.content === 'string' ? strToU8(entry.content) : (entry.content ?? new Uint8Array());
    const header = new Uint8Array(512);
    const put = (text: string, at: number) => header.set(strToU8(text), at);
    put(entry.name, 0);
    put(octal(0o644, 8), 100);
    put(octal(0, 8), 108);
    put(octal(0, 8), 116);
    put(octal(entry.declaredSize ?? data.length, 12), 124);
    put(octal(0, 12), 136);
    put('        ', 148);
    put(entry.type ?? '0', 156);
    put('ustar\u000000', 257);
    put(
      `${octal(
        header.reduce((sum, b) => sum + b, 0),
        7,
      )}\u0000`,
      148,
    );
    blocks.push(header, data, new Uint8Array((512 - (data.length % 512)) % 512));
  }
  blocks.push(new Uint8Array(1024));
  const out = new Uint8Array(blocks.reduce((sum, b) => sum + b.length, 0));
  let at = 0;
  for (const block of blocks) {
    out.set(block, at);
    at += block.length;
  }
  return out;
}
