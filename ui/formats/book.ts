import { convertBookHere, isZipBased, normalExtension } from './convert';
import type { BookDocument } from './document';
import { ConvertError, MSG } from './errors';
import type { ZipReply } from './zip-worker';
import { checkZip, readZipNative, type ZipFiles } from './zip';

// Starting a module worker costs 20-40 ms, more than inflating a small archive
// takes on this thread with the engine's native decompressor, so only archives
// from 1 MiB up are handed to a worker.
export const WORKER_FROM_BYTES = 1_048_576;

/**
 * Inflates an archive in a module worker started for this call alone. Should
 * the worker itself fail to start or crash, the same reader runs here instead:
 * the book still opens, only less smoothly.
 */
function readZipInWorker(bytes: Uint8Array): Promise<ZipFiles> {
  // The directory alone refuses most hostile archives; reading it here costs
  // a fraction of starting the worker that would refuse them.
  checkZip(bytes);
  return new Promise((resolve, reject) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL('./zip-worker.ts', import.meta.url), { type: 'module' });
    } catch {
      resolve(readZipNative(bytes));
      return;
    }
    worker.onmessage = (event: MessageEvent<ZipReply>) => {
      worker.terminate();
      const reply = event.data;
      if ('files' in reply) resolve(new Map(reply.files));
      else reject(new ConvertError(reply.error ?? MSG.zipDamaged));
    };
    const fallback = () => {
      worker.terminate();
      resolve(readZipNative(bytes));
    };
    worker.onerror = fallback;
    worker.onmessageerror = fallback;
    worker.postMessage(bytes);
  });
}

/**
 * Converts a book file into a book document. The heavy inflating of ZIP-based
 * books runs off the interface thread; parsing and sanitising need the DOM
 * parser, which workers lack, so they run here with pauses between sections.
 */
export function convertBook(bytes: Uint8Array, extension: string): Promise<BookDocument> {
  const useWorker =
    typeof Worker !== 'undefined' &&
    isZipBased(normalExtension(extension)) &&
    bytes.length >= WORKER_FROM_BYTES;
  return convertBookHere(bytes, extension, useWorker ? readZipInWorker : readZipNative);
}
