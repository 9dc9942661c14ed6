import { describe, expect, it } from 'vitest';
import { resolveMobiPosition } from './positions';

const spine = [
  { id: '0', end: 900 },
  { id: '1', end: 2000 },
  { id: '2' }, // the last chapter runs to the end of the text
];

describe('MOBI link positions', () => {
  it.each([
    ['filepos:0', '0'],
    ['filepos:899', '0'],
    ['filepos:900', '1'],
    ['filepos:2000', '2'],
    ['filepos:500000', '2'],
  ])('%s is in chapter %s', (href, id) => {
    expect(resolveMobiPosition(spine, href)).toEqual({ id, selector: `[id="${href}"]` });
  });

  it.each(['filepos:NaN', 'filepos:', 'http://example.org/', '#top'])('%s leads nowhere', (href) => {
    expect(resolveMobiPosition(spine, href)).toBeUndefined();
  });
});
