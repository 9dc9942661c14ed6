import { describe, expect, it } from 'vitest';
import { MSG } from '../errors';
import { checkKindleStructure, isKf8, mobiEditionOf } from './structure';

interface BookHeader {
  encryption?: number;
  textLength?: number;
  textRecords?: number;
  version?: number;
  exth?: Array<[type: number, value: number] | [type: number, value: number, length: number]>;
}

/** Record 0 of a book: the PalmDOC fields, the MOBI header (232 bytes) and optional metadata. */
function header(options: BookHeader = {}): Uint8Array {
  const exth = options.exth ?? [];
  const exthBytes = exth.length ? 12 + exth.reduce((sum, r) => sum + (r[2] ?? 12), 0) : 0;
  const out = new Uint8Array(16 + 232 + exthBytes + 8);
  const data = new DataView(out.buffer);
  data.setUint32(4, options.textLength ?? 1000);
  data.setUint16(8, options.textRecords ?? 1);
  data.setUint16(12, options.encryption ?? 0);
  out.set([0x4d, 0x4f, 0x42, 0x49], 16); // MOBI
  data.setUint32(20, 232);
  data.setUint32(36, options.version ?? 6);
  if (exth.length) {
    let at = 16 + 232;
    out.set([0x45, 0x58, 0x54, 0x48], at); // EXTH
    data.setUint32(at + 4, exthBytes);
    data.setUint32(at + 8, exth.length);
    at += 12;
    for (const [type, value, length = 12] of exth) {
      data.setUint32(at, type);
      data.setUint32(at + 4, length);
      if (length >= 12) data.setUint32(at + 8, value);
      at += Math.max(length, 8);
    }
  }
  return out;
}

/** A record database holding the given records; `offsets` may replace the honest table. */
function book(records: Uint8Array[], offsets?: number[], count = records.length): Uint8Array {
  const tableEnd = 78 + 8 * records.length;
  const size = tableEnd + records.reduce((sum, r) => sum + r.length, 0);
  const out = new Uint8Array(Math.max(size, 100));
  const data = new DataView(out.buffer);
  out.set(new TextEncoder().encode('BOOKMOBI'), 60);
  data.setUint16(76, count);
  let at = tableEnd;
  records.forEach((record, i) => {
    data.setUint32(78 + 8 * i, offsets?.[i] ?? at);
    out.set(record, at);
    at += record.length;
  });
  return out;
}

const text = new Uint8Array(64).fill(0x61);

describe('Kindle structural check', () => {
  it('accepts a plain MOBI book, with its header anywhere among the records', () => {
    expect(() => checkKindleStructure(book([header(), text]))).not.toThrow();
    expect(() => checkKindleStructure(book([text, header()]))).not.toThrow();
  });

  it.each([
    ['fewer than 100 bytes', new Uint8Array(99), MSG.kindleNotBook],
    ['no records', book([header()], undefined, 0), MSG.kindleRecordTable],
    ['8,193 records', book([header()], undefined, 8193), MSG.kindleRecordTable],
    ['a record table longer than the file', book([header()], undefined, 60), MSG.kindleRecordTable],
    ['a record inside the record table', book([header(), text], [80, 400]), MSG.kindleRecordOffset],
    ['records out of order', book([header(), text, text], [400, 96, 500]), MSG.kindleRecordOffset],
    ['a record past the end', book([header(), text], [94, 100_000]), MSG.kindleRecordOffset],
    ['encryption in the first header', book([header({ encryption: 2 }), text]), MSG.kindleDrm],
    [
      'encryption in the KF8 part only',
      book([header(), text, header({ encryption: 1, version: 8 })]),
      MSG.kindleDrm,
    ],
    ['text of 32 MiB and a byte', book([header({ textLength: 33_554_433 }), text]), MSG.kindleLimit],
    ['4,097 text records', book([header({ textRecords: 4097 }), text]), MSG.kindleLimit],
    ['no book header at all', book([text, text]), MSG.kindleUnsupported],
  ])('refuses %s', (_name, bytes, message) => {
    expect(() => checkKindleStructure(bytes)).toThrow(message);
  });
});

describe('telling KF8 from MOBI', () => {
  it.each([
    ['a MOBI 6 book', header(), false],
    ['a file version of 8', header({ version: 8 }), true],
    [
      'a KF8 boundary in the metadata',
      header({
        exth: [
          [100, 0],
          [121, 7],
        ],
      }),
      true,
    ],
    ['a boundary saying there is none', header({ exth: [[121, 0xffffffff]] }), false],
    ['a boundary record too short to hold a value', header({ exth: [[121, 7, 8]] }), false],
  ])('%s', (_name, first, kf8) => {
    expect(isKf8(book([first, text]))).toBe(kf8);
  });

  it('refuses metadata records shorter than their own header or running past the end', () => {
    expect(() => isKf8(book([header({ exth: [[100, 0, 4]] }), text]))).toThrow(MSG.kindleMetadata);
    const first = header({ exth: [[100, 0]] });
    new DataView(first.buffer).setUint32(16 + 232 + 12 + 4, 5000);
    expect(() => isKf8(book([first, text]))).toThrow(MSG.kindleMetadata);
  });
});

describe('the older edition of a combined file', () => {
  it('is the same file with its metadata no longer pointing at the KF8 part', () => {
    const combined = book([
      header({
        exth: [
          [100, 0],
          [121, 2],
        ],
      }),
      text,
      header({ version: 8 }),
    ]);
    const older = mobiEditionOf(combined);
    expect(older && isKf8(older)).toBe(false);
    expect(isKf8(combined)).toBe(true);
    expect(older?.length).toBe(combined.length);
  });

  it('does not exist for a KF8-only or MOBI-only book', () => {
    expect(mobiEditionOf(book([header({ version: 8 }), text]))).toBeUndefined();
    expect(mobiEditionOf(book([header(), text]))).toBeUndefined();
  });
});
