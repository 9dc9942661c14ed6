import { describe, expect, it } from 'vitest';
import { PAGE_TOO_LONG, PageTexts, READ_AHEAD, pageTextOf, streamedPageText } from './page-texts';

/** A stream of text-content chunks as the library's worker sends them, pulled one at a time. */
function chunkStream(chunks: Array<{ items: object[] }>) {
  const pulled: number[] = [];
  let cancelled = false;
  let next = 0;
  const stream = new ReadableStream<{ items: object[] }>(
    {
      pull(controller) {
        if (next === chunks.length) return controller.close();
        pulled.push(next);
        controller.enqueue(chunks[next++]!);
      },
      cancel() {
        cancelled = true;
      },
    },
    { highWaterMark: 0 },
  );
  return { stream, pulled, cancelled: () => cancelled };
}

/** Page loads that finish only when told to. */
function heldLoads() {
  const asked: number[] = [];
  const finish = new Map<number, (text: string) => void>();
  const load = (page: number) =>
    new Promise<string>((resolve) => {
      asked.push(page);
      finish.set(page, resolve);
    });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { asked, finish, load, settle };
}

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

  it("read from the worker's stream are the items' strings in order, and an oversized page is not read to its end", async () => {
    const items = [
      { str: 'Call me ' },
      { type: 'beginMarkedContent' },
      { str: 'Ishmael.' },
      { str: '', hasEOL: true },
    ];
    const whole = chunkStream([{ items: items.slice(0, 2) }, { items: items.slice(2) }]);
    expect(await streamedPageText(whole.stream)).toBe(pageTextOf({ items }));

    const big = { items: [{ str: 'x'.repeat(1_500_000) }] };
    const huge = chunkStream([big, big, big, big]);
    const texts = new PageTexts(() => streamedPageText(huge.stream), 1);
    await expect(texts.text(1)).rejects.toThrow(PAGE_TOO_LONG);
    expect(huge.cancelled()).toBe(true);
    expect(huge.pulled.length).toBeLessThan(4);
  });

  it('are read ahead in order while the reader is about to search, a window at a time, and shared with the search', async () => {
    const { asked, finish, load, settle } = heldLoads();
    const pages = READ_AHEAD * 3;
    const texts = new PageTexts(load, pages);
    const stop = texts.prefetch();
    expect(asked).toEqual(Array.from({ length: READ_AHEAD }, (_, i) => i + 1));
    finish.get(1)!('page 1');
    finish.get(2)!('page 2');
    await settle();
    expect(asked).toEqual(Array.from({ length: READ_AHEAD + 2 }, (_, i) => i + 1));
    // The search takes the pages read and the pages being read, asking for none twice.
    expect(await texts.text(1)).toBe('page 1');
    const third = texts.text(3);
    finish.get(3)!('page 3');
    expect(await third).toBe('page 3');
    expect(new Set(asked).size).toBe(asked.length);
    // Stopped (the panel closed), the pages asked for finish and no more are asked for.
    stop();
    const askedBefore = [...asked];
    for (const [page, resolve] of finish) resolve(`page ${page}`);
    await settle();
    await settle();
    expect(asked).toEqual(askedBefore);
  });

  it('stop reading ahead once the cache has no room', async () => {
    const asked: number[] = [];
    const texts = new PageTexts(async (page) => (asked.push(page), 'x'.repeat(1_999_999)), 100);
    texts.prefetch();
    for (let i = 0; i < 40; i++) await new Promise((resolve) => setTimeout(resolve, 0));
    // 16 pages fill the cache; the page that found no room, and those already asked for with it, end the reading.
    expect(texts.cachedChars).toBe(16 * 1_999_999);
    expect(Math.max(...asked)).toBeLessThanOrEqual(17 + READ_AHEAD);
  });
});
