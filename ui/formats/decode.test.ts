import { describe, expect, it } from 'vitest';
import { decodeText } from './decode';
import { MSG } from './errors';

const bytes = (...parts: (string | number[])[]) =>
  Uint8Array.from(parts.flatMap((p) => (typeof p === 'string' ? [...new TextEncoder().encode(p)] : p)));
const utf16le = (s: string) => [...s].flatMap((c) => [c.charCodeAt(0) & 0xff, c.charCodeAt(0) >> 8]);
const utf16be = (s: string) => [...s].flatMap((c) => [c.charCodeAt(0) >> 8, c.charCodeAt(0) & 0xff]);

describe('text decoding', () => {
  it.each([
    ['plain UTF-8', bytes('héllo'), 'héllo'],
    ['UTF-8 signature dropped', bytes([0xef, 0xbb, 0xbf], 'a'), 'a'],
    ['UTF-16LE by its mark', bytes([0xff, 0xfe], utf16le('Жук')), 'Жук'],
    ['UTF-16BE by its mark', bytes([0xfe, 0xff], utf16be('Жук')), 'Жук'],
    [
      'XML declaration label',
      bytes('<?xml version="1.0" encoding="windows-1251"?><a>', [0xc6], '</a>'),
      '<?xml version="1.0" encoding="windows-1251"?><a>Ж</a>',
    ],
    [
      'meta charset label',
      bytes('<meta charset="ISO-8859-1"><p>', [0xe9], '</p>'),
      '<meta charset="ISO-8859-1"><p>é</p>',
    ],
    [
      'meta http-equiv label',
      bytes('<meta http-equiv="Content-Type" content="text/html; charset=koi8-r">', [0xc1]),
      '<meta http-equiv="Content-Type" content="text/html; charset=koi8-r">а',
    ],
    [
      'mark wins over a stale label',
      bytes([0xef, 0xbb, 0xbf], '<meta charset="windows-1252">é'),
      '<meta charset="windows-1252">é',
    ],
  ])('%s', (_name, input, expected) => {
    expect(decodeText(input)).toBe(expected);
  });

  it.each([
    ['invalid UTF-8 without a label', bytes('caf', [0xe9])],
    ['truncated UTF-8 sequence', bytes('ab', [0xe2, 0x82])],
    ['unknown label', bytes('<?xml version="1.0" encoding="x-klingon"?><a/>')],
    ['label too late to count', bytes(' '.repeat(300), '<meta charset="windows-1252">', [0xe9])],
    ['odd UTF-16 length', bytes([0xff, 0xfe], [0x41, 0x00, 0x42])],
  ])('%s is refused', (_name, input) => {
    expect(() => decodeText(input)).toThrow(MSG.encoding);
  });
});
