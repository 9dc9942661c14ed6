import { describe, expect, it } from 'vitest';
import type { CoverMaker, CoverRequest } from '../formats/covers';
import { createCoverStore } from './covers';

/** A maker that keeps each request open until the test answers it. */
function heldMaker() {
  const asked = new Map<string, { request: CoverRequest; answer: (cover: string | null) => void }>();
  const maker: CoverMaker = {
    make: (file, _box, request = {}) => new Promise((answer) => asked.set(file.name, { request, answer })),
    prepare: () => undefined,
    dispose: () => undefined,
  };
  return { asked, maker };
}

const file = (name: string) => ({ id: `file-${name}`, name });

describe('cover store', () => {
  it('asks for a cover once its view says where it is, on-screen covers first, and drops those scrolled away', async () => {
    const { asked, maker } = heldMaker();
    const store = createCoverStore({
      maker,
      fileData: (id) => (id === 'file-gone.epub' ? undefined : 'AA=='),
    });
    const above = store.use(file('above.epub'));
    const below = store.use(file('below.epub'));
    expect(asked.size).toBe(0);

    above.seen(true);
    below.seen(false);
    expect(above.state.value).toEqual({ status: 'loading' });
    const rank = (name: string) => asked.get(name)!.request.rank!();
    expect([rank('above.epub'), rank('below.epub')]).toEqual([0, 1]);
    // Scrolling swaps them: the queue reads the new places when a worker is free.
    above.seen(false);
    below.seen(true);
    expect([rank('above.epub'), rank('below.epub')]).toEqual([1, 0]);

    // A view gone before its cover was made: the job is dropped.
    above.release();
    expect(asked.get('above.epub')!.request.signal!.aborted).toBe(true);
    asked.get('below.epub')!.answer('data:image/jpeg;base64,AAAA');
    await Promise.resolve();
    expect(below.state.value).toEqual({ status: 'ready', url: 'data:image/jpeg;base64,AAAA', bytes: 27 });
    expect(store.memory()).toBe(27);

    const gone = store.use(file('gone.epub'));
    gone.seen(true);
    expect(gone.state.value).toEqual({ status: 'none' });
    store.dispose();
    expect(store.memory()).toBe(0);
  });
});
