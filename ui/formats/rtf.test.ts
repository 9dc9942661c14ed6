import { describe, expect, it } from 'vitest';
import { MSG } from './errors';
import { rtfToText } from './rtf';

describe('RTF to text', () => {
  it.each([
    ['plain text and paragraphs', '{\\rtf1 Hello\\par World}', 'Hello\n\nWorld'],
    ['line ends in the source are ignored', '{\\rtf1 Hel\r\nlo}', 'Hello'],
    ['hex characters are Windows-1252', "{\\rtf1 caf\\'e9 \\'80}", 'café €'],
    ['escaped braces and backslash', '{\\rtf1 a\\{b\\}c\\\\d}', 'a{b}c\\d'],
    ['no-break space', '{\\rtf1 a\\~b}', 'a\u00a0b'],
    [
      'skipped destinations',
      '{\\rtf1{\\fonttbl{\\f0 Times;}}{\\colortbl;\\red0;}{\\*\\generator W;}{\\info{\\title T}}Body}',
      'Body',
    ],
    ['unicode with fallback', '{\\rtf1 \\u1046?\\u-3913?x}', 'Ж\uf0b7x'],
    ['uc sets the fallback count', "{\\rtf1\\uc2 \\u1046\\'3f\\'3fy}", 'Жy'],
    ['uc is scoped to its group', '{\\rtf1{\\uc0 \\u1046}\\u1046?z}', 'ЖЖz'],
    [
      'punctuation words',
      '{\\rtf1 \\lquote a\\rquote  \\ldblquote b\\rdblquote \\emdash\\endash\\bullet\\tab}',
      '’a’ ”b”—–•',
    ],
    ['binary data skipped', '{\\rtf1 a\\bin3 xyzb}', 'ab'],
    ['other control symbols ignored', '{\\rtf1 a\\-b\\_c}', 'abc'],
    ['result trimmed', '{\\rtf1 \\par  text \\par }', 'text'],
  ])('%s', (_name, source, expected) => {
    expect(rtfToText(source)).toBe(expected);
  });

  it.each([
    ['not RTF', 'Hello', MSG.rtfNot],
    ['too many open groups', '{\\rtf1' + '{'.repeat(100) + '}'.repeat(100) + '}', MSG.rtfComplex],
    ['unmatched closing brace', '{\\rtf1 a}}', MSG.rtfGroups],
    ['unclosed group', '{\\rtf1 {a}', MSG.rtfGroups],
    ['bad hex', "{\\rtf1 \\'zz}", MSG.rtfChar],
    ['negative binary count', '{\\rtf1 \\bin-1 }', MSG.rtfBinary],
    ['binary count past the end', '{\\rtf1 \\bin999 ab}', MSG.rtfBinary],
  ])('%s is refused', (_name, source, message) => {
    expect(() => rtfToText(source)).toThrow(message);
  });

  it('100 open groups are allowed', () => {
    expect(rtfToText('{\\rtf1' + '{'.repeat(99) + 'deep' + '}'.repeat(99) + '}')).toBe('deep');
  });
});
