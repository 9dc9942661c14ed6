import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { rar5Encryption } from './rar5';

const CORPUS = resolve(__dirname, '../../../../shared/corpus/comic');

function vint(value: number): number[] {
  const out: number[] = [];
  do {
    out.push((value & 0x7f) | (value >= 0x80 ? 0x80 : 0));
    value = Math.floor(value / 0x80);
  } while (value > 0);
  return out;
}

/** One block: CRC (unchecked here), size, then the header fields and the data after it. */
function block(fields: number[], data: number[] = []): number[] {
  return [0, 0, 0, 0, ...vint(fields.length), ...fields, ...data];
}

function fileHeader(name: string, encrypted: boolean): number[] {
  const nameBytes = [...new TextEncoder().encode(name)];
  const extra = encrypted ? [...vint(2), 0x01, 0x00] : [];
  const data = [1, 2, 3];
  const flags = (extra.length ? 0x1 : 0) | 0x2;
  const fields = [
    ...vint(2),
    ...vint(flags),
    ...(extra.length ? vint(extra.length) : []),
    ...vint(data.length),
    ...vint(0x4), // file flags: CRC present
    ...vint(3),
    ...vint(0),
    0xde,
    0xad,
    0xbe,
    0xef,
    ...vint(0),
    ...vint(1),
    ...vint(nameBytes.length),
    ...nameBytes,
    ...extra,
  ];
  return block(fields, data);
}

const SIGNATURE = [0x52, 0x61, 0x72, 0x21, 0x1a, 0x07, 0x01, 0x00];
const MAIN = block([...vint(1), ...vint(0), ...vint(0)]);
const END = block([...vint(5), ...vint(0), ...vint(0)]);

describe('RAR 5 encryption from the block headers', () => {
  it('names the entries whose content is encrypted', () => {
    const bytes = new Uint8Array([
      ...SIGNATURE,
      ...MAIN,
      ...fileHeader('pages/01.jpg', false),
      ...fileHeader('pages/02.jpg', true),
      ...fileHeader('第3頁.jpg', true),
      ...END,
    ]);
    const found = rar5Encryption(bytes);
    expect(found?.kind === 'entries' && [...found.paths]).toEqual(['pages/02.jpg', '第3頁.jpg']);
  });

  it('tells encrypted names apart, keeps what a cut chain showed, and ignores other formats', () => {
    const encryptedNames = new Uint8Array([...SIGNATURE, ...block([...vint(4), ...vint(0), 0, 0])]);
    expect(rar5Encryption(encryptedNames)).toEqual({ kind: 'headers' });
    const cut = new Uint8Array([...SIGNATURE, ...MAIN, ...fileHeader('a.jpg', true), 0, 0, 0, 0, 0x7f]);
    const found = rar5Encryption(cut);
    expect(found?.kind === 'entries' && [...found.paths]).toEqual(['a.jpg']);
    expect(rar5Encryption(new TextEncoder().encode('Rar!\x1a\x07\x00 an older RAR'))).toBeUndefined();
  });

  describe.skipIf(!existsSync(CORPUS))('on archives made by the RAR tool', () => {
    it.each([
      ['gen-rar5-password-data.cbr', ['p01.jpg']],
      ['gen-rar5-password-one-of-two.cbr', ['p02.jpg']],
      ['libarchive-rar5_encrypted.cbr', ['b.txt', 'd.txt']],
      ['gen-rar5-3pages.cbr', []],
    ])('%s', (name, paths) => {
      const found = rar5Encryption(new Uint8Array(readFileSync(resolve(CORPUS, name))));
      expect(found?.kind === 'entries' && [...found.paths]).toEqual(paths);
    });

    it('an archive with encrypted names', () => {
      const bytes = new Uint8Array(readFileSync(resolve(CORPUS, 'gen-rar5-password-headers.cbr')));
      expect(rar5Encryption(bytes)).toEqual({ kind: 'headers' });
    });
  });
});
