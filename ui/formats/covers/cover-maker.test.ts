import { describe, expect, it } from 'vitest';
import { createCoverMaker } from './cover-maker';

const BOX = { width: 256, height: 384 };

/** A PDF drawing the test finishes by hand, so it can see which ones run at once. */
function drawings() {
  const started: string[] = [];
  const finish = new Map<string, (cover: string | null) => void>();
  const renderPdf = (bytes: Uint8Array) =>
    new Promise<string | null>((resolve) => {
      const name = new TextDecoder().decode(bytes);
      started.push(name);
      finish.set(name, resolve);
    });
  return { started, finish, renderPdf };
}

const pdf = (name: string) => ({ name: `${name}.pdf`, data: btoa(name) });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('cover maker queue', () => {
  it('draws two PDFs at once, the rest in the order asked, each as soon as a drawing ends', async () => {
    const { started, finish, renderPdf } = drawings();
    const maker = createCoverMaker({ renderPdf });
    const covers = ['a', 'b', 'c', 'd'].map((name) => maker.make(pdf(name), BOX));
    await settle();
    expect(started).toEqual(['a', 'b']);

    finish.get('b')!('data:image/jpeg;base64,Yg==');
    await settle();
    expect(started).toEqual(['a', 'b', 'c']);
    await expect(covers[1]).resolves.toBe('data:image/jpeg;base64,Yg==');

    finish.get('a')!(null);
    await settle();
    expect(started).toEqual(['a', 'b', 'c', 'd']);
    await expect(covers[0]).resolves.toBeNull();
    maker.dispose();
  });

  it('drops a queued job whose caller gave up, and ends queued jobs on dispose', async () => {
    const { started, finish, renderPdf } = drawings();
    const maker = createCoverMaker({ renderPdf, drawnAtOnce: 1 });
    const gone = new AbortController();
    const first = maker.make(pdf('first'), BOX);
    const dropped = maker.make(pdf('dropped'), BOX, gone.signal);
    void maker.make(pdf('next'), BOX);
    const last = maker.make(pdf('last'), BOX);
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
});
