import { describe, expect, it } from 'vitest';
import { PAGE_TOO_LONG, PageTexts, PdfPageReader, pageTextOf } from './page-texts';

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
    const texts = new PageTexts(async (page) => (loads.push(page), `page ${page}`), 40);
    expect(await texts.text(1)).toBe('page 1');
    expect(await texts.text(2)).toBe('page 2');
    expect([...loads].sort((a, b) => a - b)).toEqual(Array.from({ length: 18 }, (_, i) => i + 1));
  });
});

describe('reading PDF pages for search', () => {
  const documentOf = (name: string, reads: string[]) => ({
    getPage: async (n: number) => ({
      getTextContent: async () => (reads.push(`${name}${n}`), { items: [{ str: `page ${n}` }] }),
    }),
  });

  it('reads the even pages from a copy of the document, opened once and ended when released', async () => {
    const reads: string[] = [];
    let opened = 0;
    let destroyed = 0;
    const reader = new PdfPageReader(documentOf('view', reads), async () => {
      opened++;
      return { document: documentOf('copy', reads), destroy: () => void destroyed++ };
    });
    expect(await Promise.all([1, 2, 3, 4].map((n) => reader.read(n)))).toEqual([
      'page 1',
      'page 2',
      'page 3',
      'page 4',
    ]);
    expect([...reads].sort()).toEqual(['copy2', 'copy4', 'view1', 'view3']);
    expect(opened).toBe(1);
    reader.release();
    await Promise.resolve();
    expect(destroyed).toBe(1);
    expect(await reader.read(6)).toBe('page 6');
    expect(reads.at(-1)).toBe('view6');
  });

  it('reads every page from the view’s document when the copy cannot be opened', async () => {
    const reads: string[] = [];
    const reader = new PdfPageReader(documentOf('view', reads), async () => {
      throw new Error('no worker');
    });
    expect(await reader.read(2)).toBe('page 2');
    expect(reads).toEqual(['view2']);
  });
});
