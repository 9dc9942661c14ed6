// Reading a Kindle book: the structure is checked here first, so a file that
// is not one (or is DRM protected) is refused before any worker starts; the
// parsing runs in a worker of its own under a time limit.
import { ConvertError, MSG } from '../errors';
import { checkKindleStructure } from './structure';
import type { KindleReply, KindleResult } from './types';

export const KINDLE_TIME_LIMIT_MS = 15_000;

export interface KindleReadOptions {
  /** Defaults to the Kindle decoding worker of the application's assets. */
  startWorker?: () => Worker;
  timeLimitMs?: number;
}

export function startKindleWorker(): Worker {
  return new Worker(new URL('./worker.ts', import.meta.url), { type: 'module', name: 'kavra-kindle' });
}

/** Decodes a Kindle book; resolves or rejects with a `ConvertError` within the time limit. */
export function readKindle(bytes: Uint8Array, options: KindleReadOptions = {}): Promise<KindleResult> {
  checkKindleStructure(bytes);
  return new Promise((resolve, reject) => {
    let worker: Worker;
    try {
      worker = (options.startWorker ?? startKindleWorker)();
    } catch (error) {
      reject(new ConvertError(MSG.kindleUndecodable, { cause: error }));
      return;
    }
    const finish = (settle: () => void) => {
      clearTimeout(timer);
      worker.terminate();
      settle();
    };
    const timer = setTimeout(
      () => finish(() => reject(new ConvertError(MSG.kindleTimeout))),
      options.timeLimitMs ?? KINDLE_TIME_LIMIT_MS,
    );
    worker.onmessage = (event: MessageEvent<KindleReply>) => {
      const reply: unknown = event.data;
      if (typeof reply !== 'object' || reply === null) return;
      if ('result' in reply) finish(() => resolve((reply as { result: KindleResult }).result));
      else if ('error' in reply) {
        const text = (reply as { error: unknown }).error;
        finish(() => reject(new ConvertError(typeof text === 'string' && text ? text : MSG.kindleFailed)));
      }
    };
    const broken = (event: Event) => {
      event.preventDefault();
      finish(() => reject(new ConvertError(MSG.kindleUndecodable)));
    };
    worker.onerror = broken;
    worker.onmessageerror = broken;
    // The worker gets a copy: callers keep their bytes.
    worker.postMessage(bytes);
  });
}
