import { describe, expect, it } from 'vitest';
import { PAGE_TOO_LONG, PageTexts, pageTextOf } from './page-texts';

describe('PDF page texts', () => {
  it('join the strings of the text items without separators', () => {
    expect(pageTextOf({ items: [{ str: 'Hello' }, { type: 'beginMarkedContent' }, { str: ' world' }] })).toBe(
      'Hello world',
    );
  });

  it('are kept while the cache stays under 32,000,000 characters; a text that would reach it is not', async () => {
    const loads: number[] = [];
    const texts = new PageTexts(async (page) => (loads.push(page), 'x'.repeat(1_999_999)), 20);
    for (let page = 1; page <= 17; page++) await texts.text(page, false);
    expect(texts.cachedChars).toBe(16 * 1_999_999);
    await texts.text(3, false);
    await texts.text(17, false);
    expect(loads.filter((page) => page === 3)).toHaveLength(1);
    expect(loads.filter((page) => page === 17)).toHaveLength(2);
  });

  it('fail the search for a page of more than 2,000,000 characters', async () => {
    const texts = new PageTexts(async () => 'x'.repeat(2_000_001), 1);
    await expect(texts.text(1)).rejects.toThrow(PAGE_TOO_LONG);
  });

  it('read ahead of the page asked for, once each', async () => {
    const loads: number[] = [];
    const texts = new PageTexts(async (page) => (loads.push(page), `page ${page}`), 12);
    expect(await texts.text(1)).toBe('page 1');
    expect(await texts.text(2)).toBe('page 2');
    expect([...loads].sort((a, b) => a - b)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
  });
});
