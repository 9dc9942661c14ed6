// The comic archive reader in the real engine: its worker, the compiled
// decoder, the time limit and the sentences a reader sees.
import { describe, expect, it } from 'vitest';
import { ConvertError, MSG } from '../errors';
import { png, tar } from '../fixtures';
import { readComicArchive } from './read';

const MiB = 1_048_576;

async function refusal(promise: Promise<unknown>): Promise<string> {
  const error = await promise.then(
    () => undefined,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(ConvertError);
  return (error as Error).message;
}

describe('reading a tar comic', () => {
  it('extracts only the pages and ComicInfo.xml', async () => {
    const archive = tar([
      { name: './', type: '5' },
      { name: './p/2.png', content: png(4, 4) },
      { name: './p/10.png', content: png(4, 4) },
      { name: './ComicInfo.xml', content: '<ComicInfo><Title>T</Title></ComicInfo>' },
      { name: './notes.txt', content: 'not a page' },
    ]);
    const files = await readComicArchive(archive);
    expect([...files.keys()].sort()).toEqual(['./ComicInfo.xml', './p/10.png', './p/2.png']);
    expect(files.get('./p/2.png')).toEqual(png(4, 4));
  });

  it.each([
    [
      'a page whose header claims 8 MiB and a byte',
      [{ name: 'p.png', content: png(1, 1), declaredSize: 8 * MiB + 1 }],
      MSG.comicPageSize,
    ],
    ['a path that climbs out of the archive', [{ name: '../../p.png', content: png(1, 1) }], MSG.comicPath],
  ])('refuses %s before extracting anything', async (_name, entries, message) => {
    expect(await refusal(readComicArchive(tar(entries)))).toBe(message);
  });

  it('says what to do when the decoder gives up on damaged data', async () => {
    const whole = tar([{ name: 'p.png', content: new Uint8Array(4096).fill(7) }]);
    expect(await refusal(readComicArchive(whole.subarray(0, 1024)))).toBe(MSG.comicUnreadable);
  });
});

describe('the decoding worker', () => {
  it('is stopped at the time limit, with its sentence, and stays stopped', async () => {
    let worker: Worker | undefined;
    const heartbeats: number[] = [];
    // A decoder that never answers but keeps signalling it is alive.
    const stuck = () => {
      const source = 'setInterval(() => postMessage("alive"), 10);';
      worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
      worker.addEventListener('message', () => heartbeats.push(performance.now()));
      return worker;
    };
    const started = performance.now();
    const message = await refusal(readComicArchive(tar([]), { startWorker: stuck, timeLimitMs: 300 }));
    expect(message).toBe(MSG.comicTimeout);
    expect(performance.now() - started).toBeGreaterThanOrEqual(290);
    expect(heartbeats.length).toBeGreaterThan(0);
    const seen = heartbeats.length;
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(heartbeats.length).toBe(seen);
  });

  it('that cannot load is reported at once, not after the time limit', async () => {
    const missing = () => new Worker('/archive/no-such-worker.js', { type: 'module' });
    const started = performance.now();
    expect(await refusal(readComicArchive(tar([]), { startWorker: missing }))).toBe(MSG.comicUnreadable);
    expect(performance.now() - started).toBeLessThan(10_000);
  });
});
