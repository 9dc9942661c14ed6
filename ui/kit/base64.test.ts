import { describe, expect, it } from 'vitest';
import { BASE64_PATTERN, isBase64Text } from './base64';

describe('isBase64Text', () => {
  it.each([
    ['QUJD', true],
    ['QUI=', true],
    ['QQ==', true],
    ['a+/9', true],
    ['', false],
    ['=', false],
    ['==', false],
    ['QQ===', false],
    ['Q=Q=', false],
    ['QQ=x', false],
    ['=QQQ', false],
    ['QU I', false],
    ['QUI-', false],
    ['QUJD\n', false],
    ['QUJDé', false],
  ])('%j → %s, as the pattern says', (text, expected) => {
    expect(isBase64Text(text)).toBe(expected);
    expect(BASE64_PATTERN.test(text)).toBe(expected);
  });
});
