import { describe, expect, it } from 'vitest';
import { MSG } from './errors';
import { deflatedZeros, png, rawZip, zip, zipBombs } from './fixtures';
import { readZip, readZipEntries, readZipNative } from './zip';

const MiB = 1_048_576;

/** Calls `edit` with the offset of each central directory record of a ZIP made by fflate. */
function eachCentralRecord(data: Uint8Array, edit: (view: DataView, offset: number, index: number) => void) {
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  const end = data.length - 22;
  let offset = view.getUint32(end + 16, true);
  for (let i = 0; i < view.getUint16(end + 10, true); i++) {
    edit(view, offset, i);
    offset +=
      46 +
      view.getUint16(offset + 28, true) +
      view.getUint16(offset + 30, true) +
      view.getUint16(offset + 32, true);
  }
  return data;
}

/** Replaces a placeholder name's bytes in both the local header and the central record. */
function renameRaw(data: Uint8Array, placeholder: string, raw: number[]): Uint8Array {
  const needle = new TextEncoder().encode(placeholder);
  for (let i = 0; i + needle.length <= data.length; i++) {
    if (needle.every((b, j) => data[i + j] === b)) data.set(raw, i);
  }
  return data;
}

const declareSize =
  (size: number, which = (_i: number) => true) =>
  (view: DataView, offset: number, i: number) => {
    if (which(i)) view.setUint32(offset + 24, size, true);
  };

describe.each([
  ['script inflater', readZip],
  ["engine's inflater", readZipNative],
])('ZIP reading with the %s', (_inflater, read) => {
  it('extracts only the entries a reader can use', async () => {
    const files = await read(
      zip({
        mimetype: 'x',
        'a/B.XHTML': 'b',
        'c.PNG': png(1, 1),
        'notes.txt': 'n',
        'd.opf': 'o',
        'cover.svg': '<svg/>',
      }),
    );
    expect([...files.keys()].sort()).toEqual(['a/B.XHTML', 'c.PNG', 'd.opf', 'mimetype']);
    expect(new TextDecoder().decode(files.get('a/B.XHTML'))).toBe('b');
  });

  it.each<[string, () => Uint8Array, string]>([
    [
      '2,001 entries, none of them extracted',
      () => zip(Object.fromEntries(Array.from({ length: 2001 }, (_, i) => [`${i}.txt`, '']))),
      MSG.zipLimit,
    ],
    [
      'an entry declaring 16 MiB + 1 expanded',
      () => eachCentralRecord(zip({ 'a.txt': 'x' }), declareSize(16_777_217)),
      MSG.zipLimit,
    ],
    [
      'declared sizes adding up past 32 MiB',
      () => eachCentralRecord(zip({ 'a.txt': 'a', 'b.txt': 'b', 'c.txt': 'c' }), declareSize(12_000_000)),
      MSG.zipLimit,
    ],
    ['a parent-directory segment', () => zip({ 'OEBPS/../../evil.xhtml': 'x' }), MSG.zipPath],
    ['a leading slash', () => zip({ '/etc/passwd.xml': 'x' }), MSG.zipPath],
    ['a backslash', () => zip({ 'a\\b.png': 'x' }), MSG.zipPath],
    [
      'not a ZIP at all',
      () => new TextEncoder().encode('PK but not really an archive, just text that is long enough'),
      MSG.zipDamaged,
    ],
    [
      'an unknown compression method',
      () => eachCentralRecord(zip({ 'a.xml': '<a/>' }), (v, o) => v.setUint16(o + 10, 12, true)),
      MSG.zipDamaged,
    ],
    ['a truncated archive', () => zip({ 'a.xml': '<a/>'.repeat(100) }).slice(0, 60), MSG.zipDamaged],
    // Archives that lie about their sizes: each is refused before memory grows.
    ...zipBombs().map(({ name, bytes, message }): [string, () => Uint8Array, string] => [
      name,
      () => bytes,
      message,
    ]),
    [
      'a directory entry pointing into the middle of another',
      () =>
        rawZip(
          [
            { name: 'a.xhtml', data: deflatedZeros(5000), size: 5000 },
            { name: 'b.xhtml', data: deflatedZeros(5000), size: 5000 },
          ],
          [
            { entry: 0, name: 'a.xhtml' },
            { entry: 1, name: 'b.xhtml', shift: -8 },
          ],
        ),
      MSG.zipDamaged,
    ],
    [
      'an entry that inflates to fewer bytes than declared',
      () => rawZip([{ name: 'a.xhtml', data: deflatedZeros(1000), size: 2000 }]),
      MSG.zipDamaged,
    ],
    [
      'a stored entry shorter than declared',
      () => rawZip([{ name: 'a.xhtml', data: new Uint8Array(1000), method: 0, size: 2000 }]),
      MSG.zipDamaged,
    ],
    [
      'a stored entry longer than declared',
      () => rawZip([{ name: 'a.xhtml', data: new Uint8Array(3000), method: 0, size: 2000 }]),
      MSG.zipDamaged,
    ],
  ])('refuses %s', async (_name, make, message) => {
    await expect(read(make())).rejects.toThrow(message);
  });

  it('never inflates an entry it does not read, whatever it declares', async () => {
    const data = rawZip([
      { name: 'a.xhtml', data: deflatedZeros(2000), size: 2000 },
      { name: 'notes.txt', data: deflatedZeros(64 * MiB), size: 10 },
    ]);
    expect([...(await read(data))].map(([name, bytes]) => [name, bytes.length])).toEqual([['a.xhtml', 2000]]);
  });

  it('reads exactly 2,000 entries, exactly 16 MiB in one entry and 32 MiB in all', async () => {
    expect(
      (await read(zip(Object.fromEntries(Array.from({ length: 2000 }, (_, i) => [`${i}.txt`, '']))))).size,
    ).toBe(0);
    const files = await read(
      rawZip([
        { name: 'a.png', data: deflatedZeros(16 * MiB), size: 16 * MiB },
        { name: 'b.png', data: deflatedZeros(16 * MiB), size: 16 * MiB },
      ]),
    );
    expect([...files].map(([name, bytes]) => [name, bytes.length])).toEqual([
      ['a.png', 16 * MiB],
      ['b.png', 16 * MiB],
    ]);
  });

  it.each([
    ['unflagged UTF-8 names read as UTF-8', [0x63, 0x61, 0x66, 0xc3, 0xa9], 'café.png'],
    ['other unflagged names read as code page 437', [0x63, 0x61, 0x66, 0x82, 0x94], 'caféö.png'],
  ])('%s', async (_name, raw, expected) => {
    const placeholder = 'Q'.repeat(raw.length);
    const files = await read(renameRaw(zip({ [`${placeholder}.png`]: png(1, 1) }), placeholder, raw));
    expect([...files.keys()]).toEqual([expected]);
  });
});

describe('ZIP entries read one at a time, for covers', () => {
  it.each(zipBombs())('refuses $name, as reading the book does', ({ bytes, message }) => {
    expect(() => readZipEntries(bytes, new Set(['OEBPS/c.xhtml']))).toThrow(message);
  });

  it('gives the named entries present, inflated', () => {
    const data = zip({ 'a.png': png(1, 1), 'b.xhtml': 'b', 'c.xhtml': 'c' });
    const files = readZipEntries(data, new Set(['b.xhtml', 'missing.png']));
    expect([...files.keys()]).toEqual(['b.xhtml']);
    expect(new TextDecoder().decode(files.get('b.xhtml'))).toBe('b');
  });
});
