import { describe, expect, it } from 'vitest';
import { createCoverMaker } from './cover-maker';
import type { CoverJob } from './cover-protocol';

const BOX = { width: 256, height: 384 };

/** Cover workers whose jobs the test finishes by hand, so it can see which ones run at once. */
function workers() {
  const started: string[] = [];
  const finish = new Map<string, (cover: string | null) => void>();
  let made = 0;
  const createWorker = () => {
    made += 1;
    const worker = new EventTarget();
    return Object.assign(worker, {
      postMessage(message: CoverJob) {
        const name = atob(message.data);
        started.push(name);
        finish.set(name, (cover) =>
          worker.dispatchEvent(new MessageEvent('message', { data: { job: message.job, cover } })),
        );
      },
      terminate: () => undefined,
    }) as unknown as Worker;
  };
  return { started, finish, createWorker, made: () => made };
}

const pdf = (name: string) => ({ name: `${name}.pdf`, data: btoa(name) });
const book = (name: string) => ({ name: `${name}.epub`, data: btoa(name) });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('cover maker queue', () => {
  it('runs two covers at once and PDFs in a worker of their own, the rest in the order asked', async () => {
    const { started, finish, createWorker, made } = workers();
    const maker = createCoverMaker({ createWorker });
    const covers = ['a', 'b', 'c', 'd'].map((name) => maker.make(book(name), BOX));
    const pdfs = ['p', 'q'].map((name) => maker.make(pdf(name), BOX));
    await settle();
    expect(started).toEqual(['a', 'b', 'p']);

    finish.get('b')!('data:image/jpeg;base64,Yg==');
    await settle();
    expect(started).toEqual(['a', 'b', 'p', 'c']);
    await expect(covers[1]).resolves.toBe('data:image/jpeg;base64,Yg==');

    finish.get('p')!(null);
    await settle();
    expect(started).toEqual(['a', 'b', 'p', 'c', 'q']);
    finish.get('a')!(null);
    await settle();
    expect(started).toEqual(['a', 'b', 'p', 'c', 'q', 'd']);
    await expect(covers[0]).resolves.toBeNull();
    await expect(pdfs[0]).resolves.toBeNull();
    expect(made()).toBe(3);
    maker.dispose();
  });

  it('drops a queued job whose caller gave up, and ends queued jobs on dispose', async () => {
    const { started, finish, createWorker } = workers();
    const maker = createCoverMaker({ createWorker, workers: 1 });
    const gone = new AbortController();
    const first = maker.make(book('first'), BOX);
    const dropped = maker.make(book('dropped'), BOX, { signal: gone.signal });
    void maker.make(book('next'), BOX);
    const last = maker.make(book('last'), BOX);
    await settle();
    gone.abort();
    finish.get('first')!('data:image/jpeg;base64,MQ==');
    await expect(first).resolves.toBe('data:image/jpeg;base64,MQ==');
    await expect(dropped).resolves.toBeNull();
    await settle();
    expect(started).toEqual(['first', 'next']);

    maker.dispose();
    await expect(last).resolves.toBeNull();
    expect(started).toEqual(['first', 'next']);
  });

  it('starts covers on screen before those asked earlier off screen, as their places change', async () => {
    const { started, finish, createWorker } = workers();
    const maker = createCoverMaker({ createWorker, workers: 1 });
    const onScreen = new Set(['first']);
    const rank = (name: string) => () => (onScreen.has(name) ? 0 : 1);
    for (const name of ['first', 'below-1', 'below-2', 'shown-1', 'shown-2'])
      void maker.make(book(name), BOX, { rank: rank(name) });
    onScreen.add('shown-1').add('shown-2');
    await settle();
    expect(started).toEqual(['first']);
    // The view scrolls on while the first is made: shown-2 leaves, below-2 comes in.
    onScreen.delete('shown-2');
    onScreen.add('below-2');
    for (const name of ['first', 'below-2', 'shown-1', 'below-1']) {
      finish.get(name)!(null);
      await settle();
    }
    expect(started).toEqual(['first', 'below-2', 'shown-1', 'below-1', 'shown-2']);
    maker.dispose();
  });

  it('starts the PDF worker (which loads the PDF library) ahead, once, and draws the PDFs in it', async () => {
    const pictures = workers();
    const pdfWorkers = workers();
    const maker = createCoverMaker({
      createWorker: pictures.createWorker,
      createPdfWorker: pdfWorkers.createWorker,
    });
    maker.prepare('epub');
    await settle();
    expect(pdfWorkers.made()).toBe(0);
    maker.prepare('pdf');
    maker.prepare('PDF');
    await settle();
    expect(pdfWorkers.made()).toBe(1);
    expect(pdfWorkers.started).toEqual([]);
    void maker.make(pdf('p'), BOX);
    void maker.make(book('b'), BOX);
    await settle();
    expect(pdfWorkers.started).toEqual(['p']);
    expect(pdfWorkers.made()).toBe(1);
    expect(pictures.started).toEqual(['b']);
    maker.dispose();
  });
});
