import { describe, expect, it } from 'vitest';
import { MSG } from './errors';
import { png, zip } from './fixtures';
import { readZip } from './zip';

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

describe('ZIP reading', () => {
  it('extracts only the entries a reader can use', () => {
    const files = readZip(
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

  it.each([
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
  ])('refuses %s', (_name, make, message) => {
    expect(() => readZip(make())).toThrow(message);
  });

  it('reads exactly 2,000 entries and exactly 16 MiB', () => {
    expect(
      readZip(zip(Object.fromEntries(Array.from({ length: 2000 }, (_, i) => [`${i}.txt`, ''])))).size,
    ).toBe(0);
    const big = new Uint8Array(16_777_216);
    expect(readZip(zip({ 'big.png': big })).get('big.png')?.length).toBe(16_777_216);
  });

  it('a forged central size cannot sneak past the limit through the library', () => {
    // Declares 10 bytes while the local data inflates to far more.
    const data = eachCentralRecord(zip({ 'a.xml': new Uint8Array(100_000) }), declareSize(10));
    const outcome = (() => {
      try {
        return readZip(data).get('a.xml')?.length;
      } catch (error) {
        return (error as Error).message;
      }
    })();
    expect([10, MSG.zipDamaged]).toContain(outcome);
  });

  it.each([
    ['unflagged UTF-8 names read as UTF-8', [0x63, 0x61, 0x66, 0xc3, 0xa9], 'café.png'],
    ['other unflagged names read as code page 437', [0x63, 0x61, 0x66, 0x82, 0x94], 'caféö.png'],
  ])('%s', (_name, raw, expected) => {
    const placeholder = 'Q'.repeat(raw.length);
    const files = readZip(renameRaw(zip({ [`${placeholder}.png`]: png(1, 1) }), placeholder, raw));
    expect([...files.keys()]).toEqual([expected]);
  });
});
