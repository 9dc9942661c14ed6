// The Kindle reader in the real engine: its worker and parser on real books,
// the time limit, and refusals that never start a worker.
import { describe, expect, it } from 'vitest';
import { ConvertError, MSG } from '../errors';
import { corpusBytes, corpusRows } from '../testing/corpus.browser';
import { convertKindle } from './convert';
import { readKindle } from './read';

const corpus = await corpusRows();
const present = 'rows' in corpus;

async function refusal(promise: Promise<unknown>): Promise<string> {
  const error = await promise.then(
    () => undefined,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(ConvertError);
  return (error as Error).message;
}

describe.skipIf(!present)('Kindle books from the corpus', () => {
  it('a combined MOBI/KF8 book reads as KF8, with its contents, links into the book and pictures', async () => {
    const result = await readKindle(await corpusBytes('mobi/klakegg-pg2852-hound-combo-images.mobi'));
    expect(result.format).toBe('AZW3');
    const doc = await convertKindle(result);
    expect(doc.title).toBe('The Hound of the Baskervilles');
    expect(doc.author).toBe('Arthur Conan Doyle');
    expect(doc.sections).toHaveLength(7);
    expect(doc.toc.length).toBeGreaterThan(10);
    expect(doc.toc.every((entry) => entry.section >= 1 && entry.section <= 7)).toBe(true);
    const html = doc.sections.map((s) => s.html).join('');
    expect(html).not.toMatch(/blob:|kindle:|<link|<style|<script/);
    expect(html).toContain('data-book-link=');
  });

  it('a real KF8 book the parser stumbles over still reads', async () => {
    const doc = await convertKindle(await readKindle(await corpusBytes('mobi/klakegg-KF8Sample-combo.mobi')));
    expect(doc.format).toBe('AZW3');
    expect(doc.sections.length).toBeGreaterThan(0);
    expect(doc.sections.map((s) => s.text).join('')).toMatch(/\w{4,}/);
    expect(doc.cover).toMatch(/^data:image\/(jpeg|png|gif);base64,/);
  });

  it('a combined book whose KF8 part cannot be read is read from its older MOBI edition', async () => {
    const bytes = await corpusBytes('mobi/gen-kindlegen-dukkehjem-combo.mobi');
    const data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    // Point the KF8 header's text-flow table at a record that does not exist.
    const first = data.getUint32(78);
    const exth = first + 16 + data.getUint32(first + 20);
    let boundary = -1;
    for (let at = exth + 12, i = 0; i < data.getUint32(exth + 8); i++, at += data.getUint32(at + 4)) {
      if (data.getUint32(at) === 121) boundary = data.getUint32(at + 8);
    }
    const kf8Header = data.getUint32(78 + 8 * boundary);
    data.setUint32(kf8Header + 192, 0xfffffff0);
    const doc = await convertKindle(await readKindle(bytes));
    expect(doc.format).toBe('MOBI');
    expect(doc.title).toBe('Et dukkehjem');
    expect(doc.sections.length).toBeGreaterThan(1);
  });

  it('a DRM-protected book is refused before a worker starts', async () => {
    let started = 0;
    const startWorker = () => {
      started++;
      return new Worker('/nowhere.js');
    };
    const bytes = await corpusBytes('mobi/gen-drm-flag-2-kf8-part-only.azw3');
    expect(await refusal(Promise.resolve().then(() => readKindle(bytes, { startWorker })))).toBe(
      MSG.kindleDrm,
    );
    expect(started).toBe(0);
  });
});

describe('the Kindle worker', () => {
  it('is stopped at the time limit with its sentence, and stays stopped', async () => {
    const heartbeats: number[] = [];
    const stuck = () => {
      const source = 'setInterval(() => postMessage({ alive: true }), 10); onmessage = () => {};';
      const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
      worker.addEventListener('message', () => heartbeats.push(performance.now()));
      return worker;
    };
    const book = new Uint8Array(400);
    const data = new DataView(book.buffer);
    data.setUint16(76, 1);
    data.setUint32(78, 86);
    book.set([0x4d, 0x4f, 0x42, 0x49], 86 + 16);
    // The stuck worker's heartbeats are not answers: only `result` or `error` counts.
    const message = await refusal(readKindle(book, { startWorker: stuck, timeLimitMs: 300 }));
    expect(message).toBe(MSG.kindleTimeout);
    const seen = heartbeats.length;
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(heartbeats.length).toBe(seen);
  });
});
