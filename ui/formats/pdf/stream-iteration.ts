// Async iteration of ReadableStream (`for await (const chunk of stream)` and
// `stream.values()`), which the PDF library's modern build uses for page text
// and for inflating with DecompressionStream. WebKitGTK 2.50 has neither:
// there the library failed with "undefined is not a function (near '...e of
// t...')" on every page's text. Installed before the library runs, in the
// page and in its worker; an engine that has the feature keeps its own.

interface StreamLike {
  getReader(): ReadableStreamDefaultReader<unknown>;
}

interface IterationOptions {
  preventCancel?: boolean;
}

async function* iterate(
  reader: ReadableStreamDefaultReader<unknown>,
  preventCancel: boolean,
): AsyncGenerator<unknown, undefined, undefined> {
  // Ended by the stream itself (done or errored) rather than by the loop
  // leaving early; only an early exit cancels the stream.
  let ended = false;
  try {
    for (;;) {
      let result: ReadableStreamReadResult<unknown>;
      try {
        result = await reader.read();
      } catch (error) {
        ended = true;
        throw error;
      }
      if (result.done) {
        ended = true;
        return undefined;
      }
      yield result.value;
    }
  } finally {
    if (!ended && !preventCancel) await reader.cancel();
    reader.releaseLock();
  }
}

function values(this: StreamLike, options?: IterationOptions): AsyncGenerator<unknown, undefined, undefined> {
  // The lock is taken at once, as the standard iterator does.
  return iterate(this.getReader(), options?.preventCancel === true);
}

/**
 * Adds `values()` and `[Symbol.asyncIterator]` to the scope's ReadableStream
 * when it lacks them. Returns whether it did.
 */
export function installStreamIteration(
  scope: { ReadableStream?: { prototype: object } } = globalThis,
): boolean {
  const proto = scope.ReadableStream?.prototype as Partial<Record<PropertyKey, unknown>> | undefined;
  if (!proto || typeof proto[Symbol.asyncIterator] === 'function') return false;
  const define = (key: PropertyKey) =>
    Object.defineProperty(proto, key, {
      value: values,
      writable: true,
      configurable: true,
      enumerable: false,
    });
  if (typeof proto.values !== 'function') define('values');
  define(Symbol.asyncIterator);
  return true;
}
