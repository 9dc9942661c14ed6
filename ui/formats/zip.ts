import { Inflate } from 'fflate';
import { fail, MSG } from './errors';
import { tryUtf8 } from './decode';
import { pause } from './markup';

const MAX_ENTRIES = 2000;
const MAX_ENTRY_BYTES = 16_777_216;
const MAX_TOTAL_BYTES = 33_554_432;
const EXTRACTED = /\.(xml|rels|opf|ncx|xhtml|html|htm|fb2|png|jpg|jpeg|gif|webp)$/i;
const STORED = 0;
const DEFLATED = 8;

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
  /** Expanded size the archive declares. */
  size: number;
  method: number;
  /** Where the local header starts and where its data starts and ends. */
  header: number;
  start: number;
  end: number;
}

function damaged(): never {
  return fail(MSG.zipDamaged);
}

// Local headers are read without bounds checks (bytes past the end count as
// zero), as this reader always has: a header cut off by the end of the file
// then simply finds no data.
const raw16 = (d: Uint8Array, i: number) => (d[i] ?? 0) | ((d[i + 1] ?? 0) << 8);

/**
 * Reads the central directory. Every limit is checked here, before a single
 * byte is inflated: the entry count, each declared size and their total, the
 * names, and that no two entries claim the same stretch of the file (one
 * compressed stream listed many times would otherwise be inflated many times).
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
    // No signature check: records are walked by their lengths, as this reader
    // always has, so archives with a damaged signature still open.
    const flags = u16(offset + 8);
    const method = u16(offset + 10);
    let compressed = u32(offset + 20);
    let size = u32(offset + 24);
    const nameLength = u16(offset + 28);
    const extraLength = u16(offset + 30);
    let header = u32(offset + 42);
    const nameStart = offset + 46;
    if (nameStart + nameLength > data.length) damaged();
    const raw = data.subarray(nameStart, nameStart + nameLength);
    // Fields too large for 32 bits sit in the ZIP64 extra field, in this order;
    // a bomb must not hide behind the marker.
    const wide = [size, compressed, header].map((value) => value === 0xffffffff);
    if (wide.some(Boolean)) {
      const extraEnd = nameStart + nameLength + extraLength;
      for (let x = nameStart + nameLength; x + 4 <= extraEnd; x += 4 + u16(x + 2)) {
        if (u16(x) !== 1) continue;
        let field = x + 4;
        const next = () => {
          const value = field + 8 <= Math.min(extraEnd, x + 4 + u16(x + 2)) ? u64(field) : 0xffffffff;
          field += 8;
          return value;
        };
        if (wide[0]) size = next();
        if (wide[1]) compressed = next();
        if (wide[2]) header = next();
        break;
      }
    }
    // Names without the UTF-8 flag are UTF-8 when they decode as such (what
    // current tools write), otherwise they come from old tools using code page 437.
    const name = flags & 0x800 ? new TextDecoder().decode(raw) : (tryUtf8(raw) ?? cp437(raw));
    if (size > MAX_ENTRY_BYTES) fail(MSG.zipLimit);
    total += size;
    if (total > MAX_TOTAL_BYTES) fail(MSG.zipLimit);
    if (name.startsWith('/') || name.includes('\\') || name.split('/').includes('..')) fail(MSG.zipPath);
    const start = header + 30 + raw16(data, header + 26) + raw16(data, header + 28);
    entries.push({ name, size, method, header, start, end: start + compressed });
    offset = nameStart + nameLength + extraLength + u16(offset + 32);
  }
  refuseOverlaps(entries);
  return entries;
}

/** Honest archives give every entry its own header and data; shared or overlapping ones are forged. */
function refuseOverlaps(entries: CentralEntry[]): void {
  let reached = 0;
  for (const { header, end } of [...entries].sort((a, b) => a.header - b.header)) {
    if (header < reached) damaged();
    reached = Math.max(reached, end);
  }
}

/** Checks an archive's directory (entry count, declared sizes, names, overlaps) without inflating anything. */
export function checkZip(data: Uint8Array): void {
  readCentralDirectory(data);
}

export function isExtracted(name: string): boolean {
  return name === 'mimetype' || EXTRACTED.test(name);
}

/**
 * Compressed bytes handed to an inflater at a time. Deflate expands at most
 * about 1,032 times, so one step gives at most 16.5 MiB, which is all a
 * stream that lies about its size can make memory grow before it is stopped.
 * Smaller steps cost honest books time: each is a round trip through the
 * engine's stream.
 */
const STEP = 16_384;

/** Between steps the page gets to paint and answer input; a worker has no page to keep answering. */
const between: () => Promise<void> = typeof document === 'undefined' ? () => Promise.resolve() : pause;

/** Where inflated bytes go: refuses the moment they pass what the entry may produce. */
class Output {
  readonly bytes: Uint8Array;
  length = 0;
  constructor(
    size: number,
    /** Most bytes allowed: the declared size, or less when the archive limits bind first. */
    readonly limit: number,
  ) {
    this.bytes = new Uint8Array(size);
  }

  get remaining(): number {
    return this.limit - this.length;
  }

  add(chunk: Uint8Array): void {
    if (this.length + chunk.length > this.limit) {
      // More than declared is a forged archive; past the limits, an archive too large to read.
      fail(this.limit < this.bytes.length ? MSG.zipLimit : MSG.zipDamaged);
    }
    this.bytes.set(chunk, this.length);
    this.length += chunk.length;
  }

  finish(): Uint8Array {
    if (this.length !== this.bytes.length) damaged();
    return this.bytes;
  }
}

type Inflater = (input: Uint8Array, output: Output) => Promise<Uint8Array>;

/**
 * Inflates with the script inflater, one step of input at a time; yields
 * after each step, so a caller can let the page paint and answer input.
 */
function* scriptSteps(input: Uint8Array, output: Output): Generator<void, Uint8Array> {
  let refusal: unknown;
  const inflater = new Inflate((chunk) => {
    if (refusal !== undefined) return;
    try {
      output.add(chunk);
    } catch (error) {
      refusal = error;
    }
  });
  let at = 0;
  do {
    const to = Math.min(input.length, at + STEP);
    try {
      inflater.push(input.subarray(at, to), to === input.length);
    } catch {
      // The library's texts ("invalid block type", "unexpected EOF") mean
      // nothing to a reader; they all come down to one sentence.
      damaged();
    }
    if (refusal !== undefined) throw refusal;
    at = to;
    yield;
  } while (at < input.length);
  return output.finish();
}

/** Inflates with the script inflater, pausing for the page between steps. */
export const inflateScript: Inflater = async (input, output) => {
  const steps = scriptSteps(input, output);
  for (let step = steps.next(); ; step = steps.next()) {
    if (step.done) return step.value;
    await between();
  }
};

/** The script inflater without pauses, for callers that cannot wait (a worker, which has no page). */
function inflateNow(input: Uint8Array, output: Output): Uint8Array {
  const steps = scriptSteps(input, output);
  for (let step = steps.next(); ; step = steps.next()) if (step.done) return step.value;
}

/**
 * Inflates with the engine's own decompressor, several times faster than the
 * script on large books. The input goes in a step at a time, and the
 * stream's backpressure keeps the engine from inflating the next step before
 * this side has counted the output of the last. `undefined`: the engine gave
 * up on the stream (bad data, bytes after its end), and the caller lets the
 * script inflater decide, so outcomes never depend on the engine.
 */
async function inflateWithEngine(input: Uint8Array, output: Output): Promise<Uint8Array | undefined> {
  let stream: DecompressionStream;
  try {
    stream = new DecompressionStream('deflate-raw');
  } catch {
    // An engine that knows the stream but not this format.
    return undefined;
  }
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  // All steps are queued at once (views, not copies); the stream inflates the
  // next only once this side has read what the last one gave. Failures
  // surface on the reading side; the writing side would only repeat them.
  for (let at = 0; at < input.length; at += STEP)
    writer.write(input.subarray(at, at + STEP) as Uint8Array<ArrayBuffer>).catch(() => undefined);
  writer.close().catch(() => undefined);
  try {
    for (;;) {
      let result: ReadableStreamReadResult<Uint8Array>;
      try {
        result = await reader.read();
      } catch {
        return undefined;
      }
      if (result.done) return output.finish();
      output.add(result.value);
      await between();
    }
  } finally {
    reader.cancel().catch(() => undefined);
  }
}

/** The engine's decompressor when it has one, with the script inflater deciding every doubtful stream. */
export const inflateNative: Inflater = async (input, output) => {
  if (typeof DecompressionStream === 'undefined') return inflateScript(input, output);
  const bytes = await inflateWithEngine(input, output);
  return bytes ?? inflateScript(input, new Output(output.bytes.length, output.limit));
};

/** How much an entry may give: its declared size, within what the archive limits leave. */
function outputFor(entry: CentralEntry, total: number): Output {
  return new Output(entry.size, Math.min(entry.size, MAX_ENTRY_BYTES, MAX_TOTAL_BYTES - total));
}

async function extract(data: Uint8Array, inflate: Inflater): Promise<ZipFiles> {
  const entries = readCentralDirectory(data);
  const files: ZipFiles = new Map();
  let total = 0;
  for (const entry of entries) {
    if (!isExtracted(entry.name)) continue;
    const input = data.subarray(entry.start, entry.end);
    const output = outputFor(entry, total);
    let bytes: Uint8Array;
    if (entry.method === STORED) {
      output.add(input);
      bytes = output.finish();
    } else if (entry.method === DEFLATED) {
      bytes = await inflate(input, output);
    } else {
      return damaged();
    }
    total += bytes.length;
    // A later entry of the same name replaces an earlier one.
    files.set(entry.name, bytes);
  }
  return files;
}

/**
 * Reads a ZIP-based book: limits first, then only the entries a reader can
 * use, each inflated against its real output. An entry that gives more or
 * fewer bytes than it declares is refused as damaged the moment that shows,
 * so no archive can make memory grow past the limits, however it lies.
 */
export function readZip(data: Uint8Array): Promise<ZipFiles> {
  return extract(data, inflateScript);
}

/** `readZip` with deflated entries inflated by the engine's native decompressor; same entries, same refusals. */
export function readZipNative(data: Uint8Array): Promise<ZipFiles> {
  return extract(data, inflateNative);
}

/** The names of a ZIP-based book's entries, in archive order, once its limits are checked. */
export function zipEntryNames(data: Uint8Array): string[] {
  return readCentralDirectory(data).map((entry) => entry.name);
}

/**
 * Only the named entries of a ZIP-based book (those present), with every limit
 * of `readZip` checked first and each inflated against its real output as
 * there: what a cover needs without inflating the book. Runs at once, without
 * pauses, for the cover worker.
 */
export function readZipEntries(data: Uint8Array, wanted: ReadonlySet<string>): ZipFiles {
  const files: ZipFiles = new Map();
  let total = 0;
  for (const entry of readCentralDirectory(data)) {
    if (!wanted.has(entry.name)) continue;
    const input = data.subarray(entry.start, entry.end);
    const output = outputFor(entry, total);
    if (entry.method === STORED) output.add(input);
    else if (entry.method !== DEFLATED) damaged();
    const bytes = entry.method === STORED ? output.finish() : inflateNow(input, output);
    total += bytes.length;
    files.set(entry.name, bytes);
  }
  return files;
}
