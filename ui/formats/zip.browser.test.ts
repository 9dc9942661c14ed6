// Archives that lie about their sizes, in the real engine: the engine's own
// decompressor on the page, and the worker the page hands large books to.
import { afterEach, describe, expect, it } from 'vitest';
import { convertBook, WORKER_FROM_BYTES } from './book';
import { convertBookHere } from './convert';
import { zipBombs } from './fixtures';
import { readZipNative } from './zip';

const MiB = 1_048_576;
/** Heap growth a refused bomb may cause: one inflating step gives at most 16.5 MiB, far from the GiB it claims. */
const MAX_GROWTH = 32 * MiB;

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

/**
 * Chromium's view of the page's heap, array buffers included (exact with
 * --enable-precise-memory-info). Each read of `performance.memory` is a new
 * snapshot; a kept one never changes.
 */
const heapUsed = () =>
  (performance as Performance & { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize;

/** The most the page's heap grew above where it started while `work` ran, sampled between tasks. */
async function heapGrowth(work: () => Promise<unknown>): Promise<number> {
  const used = () => heapUsed() ?? 0;
  const start = used();
  let peak = start;
  let running = true;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    peak = Math.max(peak, used());
    if (running) channel.port2.postMessage(null);
  };
  channel.port2.postMessage(null);
  try {
    await work();
  } finally {
    running = false;
    peak = Math.max(peak, used());
    channel.port1.close();
  }
  return peak - start;
}

describe('archives that lie about their sizes', () => {
  it.each(zipBombs())('$name is refused on the page', async ({ bytes, message }) => {
    await expect(convertBookHere(bytes, 'epub', readZipNative)).rejects.toThrow(message);
  });

  it.each(zipBombs(WORKER_FROM_BYTES))(
    '$name is refused on the way to a worker',
    async ({ bytes, message, directory }) => {
      globalThis.Worker = CountingWorker;
      await expect(convertBook(bytes, 'epub')).rejects.toThrow(message);
      // What the directory gives away is refused on the page, without a worker.
      expect(started).toBe(directory ? 0 : 1);
    },
  );

  it('none grows the page heap by more than one inflating step', async (context) => {
    if (!heapUsed()) {
      context.skip('this engine offers a page no measure of its heap (performance.memory is Chromium only)');
    }
    const growth: Record<string, string> = {};
    for (const { name, bytes } of zipBombs()) {
      const grew = await heapGrowth(() =>
        convertBookHere(bytes, 'epub', readZipNative).catch(() => undefined),
      );
      growth[name] = `${(grew / MiB).toFixed(1)} MiB`;
      expect(grew, name).toBeLessThan(MAX_GROWTH);
    }
    console.info('heap growth while refusing each bomb:', growth);
  });
});
