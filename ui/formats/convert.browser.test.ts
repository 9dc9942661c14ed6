import { afterEach, describe, expect, it } from 'vitest';
import { convertBook, WORKER_FROM_BYTES } from './book';
import { convertBookHere } from './convert';
import { MSG } from './errors';
import { epub, png, zip } from './fixtures';

/** Bytes that do not compress, so the archive is as large as its content. */
function noise(length: number): Uint8Array {
  const out = new Uint8Array(length);
  for (let i = 0; i < length; i += 65536) crypto.getRandomValues(out.subarray(i, i + 65536));
  return out;
}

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

describe('conversion in the real engine', () => {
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
      { extra: { 'OEBPS/p.png': png(8, 8), 'OEBPS/filler.png': noise(WORKER_FROM_BYTES) } },
    ),
  );
  const small = zip(epub([{ id: 'a', href: 'a.xhtml', body: '<p>short</p>' }]));

  it('a ZIP book inflated in a worker gives the same document as in-thread', async () => {
    globalThis.Worker = CountingWorker;
    const viaWorker = await convertBook(book, 'epub');
    expect(started).toBe(1);
    const here = await convertBookHere(book, 'epub');
    expect(viaWorker).toEqual(here);
    expect(viaWorker.sections.map((s) => s.title)).toEqual(['One', 'Two']);
  });

  it('a refusal inside the worker arrives as the same sentence; what the directory shows is refused first', async () => {
    globalThis.Worker = CountingWorker;
    const broken = zip({ 'a.xhtml': 'x'.repeat(5000), 'pad.png': noise(WORKER_FROM_BYTES) });
    broken.fill(0xff, 40, 50);
    await expect(convertBook(broken, 'epub')).rejects.toThrow(MSG.zipDamaged);
    expect(started).toBe(1);
    await expect(convertBook(noise(WORKER_FROM_BYTES), 'epub')).rejects.toThrow(MSG.zipDamaged);
    const unsafe = zip({ '../x.xhtml': 'x', 'pad.png': noise(WORKER_FROM_BYTES) });
    await expect(convertBook(unsafe, 'zip')).rejects.toThrow(MSG.zipPath);
    expect(started).toBe(1);
  });

  it('a small archive is inflated without starting a worker', async () => {
    globalThis.Worker = CountingWorker;
    expect((await convertBook(small, 'epub')).sections).toHaveLength(1);
    expect(started).toBe(0);
  });

  it('works without workers', async () => {
    // @ts-expect-error: simulating an engine without workers
    globalThis.Worker = undefined;
    expect((await convertBook(book, 'epub')).sections).toHaveLength(2);
  });
});
