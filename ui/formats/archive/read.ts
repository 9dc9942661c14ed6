// Reading a RAR, 7-Zip or tar comic: the decoding runs in a worker started for
// this call alone, under a time limit; what comes back is held to the same
// limits once more, and every failure becomes one of the reader's sentences.
import { wrap } from 'comlink';
import { ConvertError, fail, MSG } from '../errors';
import { rar5Encryption } from './rar5';
import { ExpansionBudget } from './rules';
import type { ArchiveOutcome, ArchiveWorkerApi } from './worker';

export const ARCHIVE_TIME_LIMIT_MS = 15_000;

/** Extracted page images and ComicInfo.xml by archive path; a Map has no inherited keys. */
export type ExtractedFiles = Map<string, Uint8Array>;

export interface ArchiveReadOptions {
  /** Defaults to the comic decoding worker of the application's assets. */
  startWorker?: () => Worker;
  timeLimitMs?: number;
}

/** The decoding worker, emitted as /archive/worker-bundle.js beside the compiled decoder. */
export function startArchiveWorker(): Worker {
  return new Worker(new URL('./worker.ts', import.meta.url), { type: 'module', name: 'kavra-comic-archive' });
}

/**
 * The sentence for a decoder failure. The library cannot tell which RAR 5
 * entries are encrypted and fails on them with a message about block headers;
 * the archive's own headers say whether that entry was encrypted.
 */
function failureSentence(bytes: Uint8Array, path: string | undefined): string {
  const rar5 = rar5Encryption(bytes);
  if (rar5?.kind === 'headers') return MSG.comicEncrypted;
  if (rar5 && path !== undefined && rar5.paths.has(path)) return MSG.comicEncrypted;
  return MSG.comicUnreadable;
}

function settle(bytes: Uint8Array, outcome: ArchiveOutcome): ExtractedFiles {
  if ('refused' in outcome) fail(outcome.refused || MSG.comicUnreadable);
  if ('failed' in outcome) fail(failureSentence(bytes, outcome.failed.path));
  const budget = new ExpansionBudget();
  const files: ExtractedFiles = new Map();
  for (const [path, data] of outcome.files) {
    budget.take(data.byteLength);
    files.set(path, data);
  }
  return files;
}

/**
 * Decodes a comic archive into its page images and ComicInfo.xml. Resolves or
 * rejects with a `ConvertError` within the time limit; the worker is ended
 * either way.
 */
export async function readComicArchive(
  bytes: Uint8Array,
  options: ArchiveReadOptions = {},
): Promise<ExtractedFiles> {
  let worker: Worker;
  try {
    worker = (options.startWorker ?? startArchiveWorker)();
  } catch (error) {
    throw new ConvertError(MSG.comicUnreadable, { cause: error });
  }
  const api = wrap<ArchiveWorkerApi>(worker);
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    const stopped = new Promise<never>((_, reject) => {
      timer = setTimeout(
        () => reject(new ConvertError(MSG.comicTimeout)),
        options.timeLimitMs ?? ARCHIVE_TIME_LIMIT_MS,
      );
      // A worker that cannot load (its script or the decoder missing) reports
      // an error event and would otherwise leave the call waiting for the timer.
      worker.addEventListener('error', (event) => {
        event.preventDefault();
        reject(new ConvertError(MSG.comicUnreadable));
      });
    });
    // The worker gets a copy: callers keep their bytes for storing or sniffing.
    const outcome = await Promise.race([api.read(bytes), stopped]);
    return settle(bytes, outcome);
  } catch (error) {
    if (error instanceof ConvertError) throw error;
    // Anything the messaging or the decoder threw is not a sentence for a reader.
    throw new ConvertError(MSG.comicUnreadable, { cause: error });
  } finally {
    clearTimeout(timer);
    worker.terminate();
  }
}
