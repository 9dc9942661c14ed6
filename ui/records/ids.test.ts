import { describe, expect, it, vi } from 'vitest';
import { ID_ALPHABET, encodeId, idTail, kindOfId, newId, normalizeText, slugify } from './ids';

describe('generated identifiers', () => {
  it('encodes the time in ten base-32 digits and 80 random bits in sixteen', () => {
    expect(encodeId(0, [])).toBe('0'.repeat(26));
    expect(encodeId(-5, [])).toBe('0'.repeat(26));
    expect(encodeId(31.9, [0xff])).toBe('000000000zzw00000000000000');
    // All bits set: every character is the last symbol of the alphabet.
    expect(encodeId(32 ** 10 - 1, new Array(10).fill(0xff))).toBe('z'.repeat(26));
    // Higher time digits are dropped, the length never changes.
    expect(encodeId(32 ** 10, [])).toBe('0'.repeat(26));
    expect(encodeId(1_700_000_000_000, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10])).toMatch(/^[0-9a-hjkmnp-tv-z]{26}$/);
  });

  it('sorts by creation time and differs in the random part within one millisecond', () => {
    const a = newId(1_700_000_000_000);
    const b = newId(1_700_000_000_000);
    const c = newId(1_700_000_000_001);
    expect(a.slice(0, 10)).toBe(b.slice(0, 10));
    expect(a.slice(10)).not.toBe(b.slice(10));
    expect(a < c && b < c).toBe(true);
    for (const ch of a) expect(ID_ALPHABET).toContain(ch);
  });

  it('falls back to clock-derived bytes when the random source throws', () => {
    const spy = vi.spyOn(globalThis.crypto, 'getRandomValues').mockImplementation(() => {
      throw new Error('no entropy');
    });
    try {
      const now = 1_234_567;
      const bytes = Array.from({ length: 10 }, (_, t) => (now * (t + 7)) & 0xff);
      expect(newId(now)).toBe(encodeId(now, bytes));
    } finally {
      spy.mockRestore();
    }
  });
});

describe('ids, kinds and text forms', () => {
  it.each([
    ['todo:abc', 'item'],
    ['note:0b8e-uuid', 'item'],
    ['event:x', 'item'],
    ['item:x:y', 'item'],
    ['folder:notes-inbox', 'folder'],
    ['settings:main', 'settings'],
  ])('kindOfId(%s) is %s', (id, kind) => expect(kindOfId(id)).toBe(kind));

  it('takes the tail after the first colon only', () => {
    expect(idTail('item:a:b')).toBe('a:b');
    expect(idTail('person:me')).toBe('me');
  });

  it('normalises accents, folded letters, case and white space', () => {
    expect(normalizeText('  Čaj\t\n ÖL  ')).toBe('caj ol');
    expect(normalizeText('Straße Øre đak Łódź')).toBe('strasse ore dak lodz');
  });

  it.each([
    ['Čaj & kava', 'caj-kava'],
    ['Đurđa Łęcka', 'durda-lecka'],
    ['!!!', 'untitled'],
    ['', 'untitled'],
    ['--Hello--World--', 'hello-world'],
    ['Ünïcödé  Straße', 'unicode-strasse'],
  ])('slugify(%j) is %j', (text, slug) => expect(slugify(text)).toBe(slug));

  it('cuts to the maximum length and drops a dash left at the end', () => {
    expect(slugify(`${'a'.repeat(59)} b`)).toBe('a'.repeat(59));
    expect(slugify('abc def', 4)).toBe('abc');
    expect(slugify('x'.repeat(80)).length).toBe(60);
  });
});
