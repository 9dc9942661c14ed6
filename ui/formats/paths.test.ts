import { describe, expect, it } from 'vitest';
import { MSG } from './errors';
import { fragmentOf, resolveResourcePath } from './paths';

describe('resource paths', () => {
  it.each([
    ['OEBPS/text/ch1.xhtml', 'ch2.xhtml', 'OEBPS/text/ch2.xhtml'],
    ['OEBPS/text/ch1.xhtml', '../images/a%20b.png', 'OEBPS/images/a b.png'],
    ['OEBPS/text/ch1.xhtml', '././/x.xhtml#frag', 'OEBPS/text/x.xhtml'],
    ['content.opf', 'ch.xhtml', 'ch.xhtml'],
    ['a/b.xhtml', '../c.xhtml', 'c.xhtml'],
  ])('%s + %s', (from, reference, expected) => {
    expect(resolveResourcePath(from, reference)).toBe(expected);
  });

  it.each([
    ['', MSG.externalResource],
    ['https://example.org/a.png', MSG.externalResource],
    ['javascript:alert(1)', MSG.externalResource],
    ['x-scheme+1.0:thing', MSG.externalResource],
    ['/etc/passwd', MSG.externalResource],
    ['..\\secret', MSG.externalResource],
    ['a\u0000b', MSG.externalResource],
    ['../../escape.png', MSG.bookPath],
    ['%E0%A4%A.png', MSG.bookPath],
  ])('%j is refused', (reference, message) => {
    expect(() => resolveResourcePath('OEBPS/ch.xhtml', reference)).toThrow(message);
  });

  it('fragments are percent-decoded when they can be', () => {
    expect(fragmentOf('a.xhtml#note%203')).toBe('note 3');
    expect(fragmentOf('a.xhtml#100%')).toBe('100%');
    expect(fragmentOf('a.xhtml')).toBe('');
  });
});
