import { describe, expect, it } from 'vitest';
import { JsonTextCache, jsonShape, sameJson } from './json-text';

const state = () => ({ version: 1, section: 2, offset: 0.5, options: { size: 20 }, marks: [{ id: 'm' }] });

// Each value beside the JSON copy of `state()`: it matches only when it would
// serialise to the very same text.
const CASES: Array<[string, unknown, boolean]> = [
  ['an equal object', state(), true],
  ['a changed nested value', { ...state(), options: { size: 21 } }, false],
  [
    'keys in another order',
    { section: 2, version: 1, offset: 0.5, options: { size: 20 }, marks: [{ id: 'm' }] },
    false,
  ],
  ['an extra undefined member', { ...state(), anchor: undefined }, false],
  ['a missing member', { version: 1, section: 2, offset: 0.5, options: { size: 20 } }, false],
  ['NaN for a number', { ...state(), offset: NaN }, false],
  ['a string for a number', { ...state(), section: '2' }, false],
  ['a hole in a list', { ...state(), marks: new Array(1) }, false],
  ['an own toJSON', { ...state(), toJSON: () => state() }, false],
  ['a class instance', Object.assign(Object.create({ a: 1 }) as object, state()), false],
  ['a Date for a string', { ...state(), marks: [{ id: new Date(0) }] }, false],
  ['a list for an object', { ...state(), options: [20] }, false],
  ['an object for a list', { ...state(), marks: { 0: { id: 'm' }, length: 1 } }, false],
  ['a member inherited from Object.prototype', state(), false],
];

describe('sameJson', () => {
  it.each(CASES)('%s', (name, value, same) => {
    const polluted = name.includes('Object.prototype');
    if (polluted)
      Object.defineProperty(Object.prototype, 'polluted', {
        value: 1,
        enumerable: true,
        configurable: true,
        writable: true,
      });
    try {
      expect(sameJson(value, jsonShape(JSON.parse(JSON.stringify(state()))))).toBe(same);
    } finally {
      if (polluted) delete (Object.prototype as Record<string, unknown>).polluted;
    }
  });

  it('takes negative zero as zero, as its text does', () => {
    expect(sameJson({ offset: -0 }, jsonShape(JSON.parse('{"offset":0}')))).toBe(true);
  });
});

describe('JsonTextCache', () => {
  it('knows the text of an unchanged object and forgets it once the object is edited in place', () => {
    const cache = new JsonTextCache();
    const value = state();
    expect(cache.known(value)).toBeUndefined();
    cache.remember(value, JSON.stringify(value));
    expect(cache.known(value)).toBe(JSON.stringify(value));
    value.options.size = 30;
    expect(cache.known(value)).toBeUndefined();
    cache.remember(value, JSON.stringify(value));
    value.marks.push({ id: 'n' });
    expect(cache.known(value)).toBeUndefined();
    expect(cache.known({ ...value })).toBeUndefined();
  });
});
