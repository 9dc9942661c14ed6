import { describe, expect, test } from 'vitest';
import { installStreamIteration } from './stream-iteration';

// A stream class as WebKitGTK 2.50 has it: a reader, but no async iteration.
class BareStream {
  readonly inner: ReadableStream<number>;
  constructor(source: UnderlyingDefaultSource<number>) {
    this.inner = new ReadableStream(source);
  }
  getReader() {
    return this.inner.getReader();
  }
}

function bareScope() {
  const Stream = class extends BareStream {};
  installStreamIteration({ ReadableStream: Stream });
  return (source: UnderlyingDefaultSource<number>) =>
    new Stream(source) as BareStream &
      AsyncIterable<number> & { values(o?: { preventCancel?: boolean }): AsyncIterable<number> };
}

function counting(limit: number, log: string[]): UnderlyingDefaultSource<number> {
  let n = 0;
  return {
    pull(controller) {
      if (n === limit) controller.close();
      else controller.enqueue(++n);
    },
    cancel(reason) {
      log.push(`cancelled ${String(reason)}`);
    },
  };
}

describe('stream iteration', () => {
  test('reads every chunk in order and leaves the stream unlocked', async () => {
    const make = bareScope();
    const stream = make(counting(4, []));
    const seen: number[] = [];
    for await (const value of stream) seen.push(value);
    expect(seen).toEqual([1, 2, 3, 4]);
    expect(stream.inner.locked).toBe(false);
  });

  test('leaving the loop early cancels the stream, unless asked not to', async () => {
    const make = bareScope();
    for (const [preventCancel, expected] of [
      [false, ['cancelled undefined']],
      [true, []],
    ] as const) {
      const log: string[] = [];
      const stream = make(counting(100, log));
      for await (const value of stream.values({ preventCancel })) if (value === 2) break;
      expect(log).toEqual(expected);
      expect(stream.inner.locked).toBe(false);
      // Without cancelling, the rest can still be read.
      if (preventCancel) expect((await stream.getReader().read()).value).toBe(3);
    }
  });

  test("a stream's error reaches the loop and the lock is released", async () => {
    const make = bareScope();
    let sent = false;
    const stream = make({
      pull(controller) {
        if (sent) controller.error(new Error('inflate failed'));
        else controller.enqueue(7);
        sent = true;
      },
    });
    const seen: number[] = [];
    await expect(
      (async () => {
        for await (const value of stream) seen.push(value);
      })(),
    ).rejects.toThrow('inflate failed');
    expect(seen).toEqual([7]);
    expect(stream.inner.locked).toBe(false);
  });

  test("an engine's own iteration is kept", () => {
    class Native {
      async *[Symbol.asyncIterator]() {}
    }
    expect(installStreamIteration({ ReadableStream: Native })).toBe(false);
    expect(installStreamIteration({})).toBe(false);
    expect(Native.prototype).not.toHaveProperty('values');
  });
});
