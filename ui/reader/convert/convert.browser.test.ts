import { afterEach, describe, expect, it } from 'vitest';
import { convertBook } from './book';
import { convertBookHere } from './convert';
import { MSG } from './errors';
import { epub, png, zip } from './fixtures';

const RealWorker = globalThis.Worker;
let started = 0;
class CountingWorker extends RealWorker {
  constructor(url: string | URL, options?: WorkerOptions) {
    super(url, options);
    started++;
  }
}

afterEach(() => {
  globalThis.Worker = RealWorker;
  started = 0;
});

describe('conversion in Chromium', () => {
  const book = zip(
    epub(
      [
        {
          id: 'a',
          href: 'a.xhtml',
          body: '<h1>One</h1><p>Text <a href="b.xhtml#x">on</a><img src="p.png" alt="p"/></p>',
        },
        { id: 'b', href: 'b.xhtml', body: '<h2 id="x">Two</h2><svg><script>alert(1)</script></svg>' },
      ],
      { extra: { 'OEBPS/p.png': png(8, 8) } },
    ),
  );

  it('a ZIP book inflated in a worker gives the same document as in-thread', async () => {
    globalThis.Worker = CountingWorker;
    const viaWorker = await convertBook(book, 'epub');
    expect(started).toBe(1);
    const here = await convertBookHere(book, 'epub');
    expect(viaWorker).toEqual(here);
    expect(viaWorker.sections.map((s) => s.title)).toEqual(['One', 'Two']);
  });

  it('a refusal inside the worker arrives as the same sentence', async () => {
    globalThis.Worker = CountingWorker;
    await expect(
      convertBook(new TextEncoder().encode('not a zip at all, only words'), 'epub'),
    ).rejects.toThrow(MSG.zipDamaged);
    await expect(convertBook(zip({ '../x.xhtml': 'x' }), 'zip')).rejects.toThrow(MSG.zipPath);
    expect(started).toBe(2);
  });

  it('works without workers', async () => {
    // @ts-expect-error: simulating an engine without workers
    globalThis.Worker = undefined;
    expect((await convertBook(book, 'epub')).sections).toHaveLength(2);
  });
});
