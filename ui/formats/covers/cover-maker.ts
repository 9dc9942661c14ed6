// Makes the cover thumbnails the library asks for: PDFs through the PDF
// library's first page, every other kind in cover workers that find and
// shrink the book's own picture. Jobs wait in one queue; a job whose caller
// gave up (the row scrolled away) is dropped before it starts.

import { decodeBase64 } from '../../kit/base64';
import { extensionOf, KINDLE_EXTENSIONS } from '../book-files';
import type { CoverJob, CoverReply, PictureJob } from './cover-protocol';
import { hasCoverFinder } from './find-cover';
import type { CoverBox } from './thumbnail';

export interface CoverFile {
  /** The stored file name; its extension says how to look inside. */
  name: string;
  /** The stored bytes in Base64, as the vault keeps them. */
  data: string;
}

export interface CoverMaker {
  /** A thumbnail of the book's own cover as a data URL, or null when it has none that can be read. */
  make(file: CoverFile, box: CoverBox, signal?: AbortSignal): Promise<string | null>;
  /** Ends the workers; queued jobs resolve with null. */
  dispose(): void;
}

export interface CoverMakerOptions {
  /** Cover workers running at once. */
  workers?: number;
  /**
   * PDFs (and books read by their own reader) drawn at once. Two keep the PDF
   * library's worker parsing one book while this thread draws another.
   */
  drawnAtOnce?: number;
  createWorker?: () => Worker;
  /** Draws a PDF's first page; loaded with the PDF library on first use. */
  renderPdf?: (bytes: Uint8Array, box: CoverBox) => Promise<string | null>;
  /** The cover picture a book's own reader gives (RAR, 7-Zip and tar comics, Kindle books). */
  readCover?: (bytes: Uint8Array, extension: string) => Promise<Uint8Array | undefined>;
}

/** Books whose cover comes from opening them with their reader, in its own worker. */
const READER_COVERS: ReadonlySet<string> = new Set(['cbr', 'cb7', 'cbt', ...KINDLE_EXTENSIONS]);

/** A job stuck this long (a picture the engine chokes on) ends its worker. */
const JOB_LIMIT_MS = 20_000;

interface Queued {
  run: () => Promise<string | null>;
  resolve: (cover: string | null) => void;
  signal?: AbortSignal;
  pdf: boolean;
}

function defaultWorker(): Worker {
  return new Worker(new URL('./cover.worker.ts', import.meta.url), { type: 'module' });
}

async function defaultReadCover(bytes: Uint8Array, extension: string): Promise<Uint8Array | undefined> {
  const { convertBook } = await import('../book');
  const { fromBase64 } = await import('../sniff');
  const cover = (await convertBook(bytes, extension)).cover;
  const comma = cover?.indexOf(',') ?? -1;
  return cover && comma > 0 ? fromBase64(cover.slice(comma + 1)) : undefined;
}

/** PDFs drawn by one renderer per maker, whose library worker all of them share. */
function pdfCovers(): { render: NonNullable<CoverMakerOptions['renderPdf']>; dispose: () => void } {
  let renderer: Promise<import('../pdf').PdfCoverRenderer> | null = null;
  let disposed = false;
  return {
    render: async (bytes, box) => {
      renderer ??= import('../pdf').then((pdf) => pdf.createPdfCoverRenderer());
      const own = await renderer;
      return disposed ? null : own.render(bytes, box);
    },
    dispose: () => {
      disposed = true;
      void renderer?.then((own) => own.dispose());
    },
  };
}

export function createCoverMaker(options: CoverMakerOptions = {}): CoverMaker {
  const poolSize = Math.max(1, options.workers ?? 2);
  const createWorker = options.createWorker ?? defaultWorker;
  const ownPdf = options.renderPdf ? null : pdfCovers();
  const renderPdf = options.renderPdf ?? ownPdf!.render;
  const readCover = options.readCover ?? defaultReadCover;
  const idle: Worker[] = [];
  let started = 0;
  const drawnAtOnce = Math.max(1, options.drawnAtOnce ?? 2);
  let drawing = 0;
  let disposed = false;
  let nextJob = 1;
  const queue: Queued[] = [];

  /** Jobs read on this thread that wait for a worker to shrink their picture. */
  const waiting: ((worker: Worker) => void)[] = [];

  const acquire = (): Worker | undefined => {
    if (idle.length > 0) return idle.pop();
    if (started >= poolSize) return undefined;
    started += 1;
    return createWorker();
  };

  const acquireSoon = (): Promise<Worker> => {
    const worker = acquire();
    return worker ? Promise.resolve(worker) : new Promise((resolve) => waiting.push(resolve));
  };

  /** A worker free again goes to a waiting job first, else back to the pool. */
  const release = (worker: Worker | null) => {
    const next = waiting.shift();
    if (!next) {
      if (worker) idle.push(worker);
      return;
    }
    if (worker) next(worker);
    else {
      started += 1;
      next(createWorker());
    }
  };

  const inWorker = (
    worker: Worker,
    work: Omit<CoverJob, 'job'> | Omit<PictureJob, 'job'>,
  ): Promise<string | null> =>
    new Promise((resolve) => {
      const job = nextJob++;
      let done = false;
      const finish = (cover: string | null, healthy: boolean) => {
        if (done) return;
        done = true;
        clearTimeout(timer);
        worker.removeEventListener('message', onMessage);
        worker.removeEventListener('error', onError);
        if (healthy && !disposed) release(worker);
        else {
          worker.terminate();
          started -= 1;
          if (!disposed) release(null);
        }
        resolve(cover);
      };
      const onMessage = (event: MessageEvent<CoverReply>) => {
        if (event.data.job !== job) return;
        finish('cover' in event.data ? event.data.cover : null, true);
      };
      const onError = () => finish(null, false);
      const timer = setTimeout(() => finish(null, false), JOB_LIMIT_MS);
      worker.addEventListener('message', onMessage);
      worker.addEventListener('error', onError);
      const message: CoverJob | PictureJob = { ...work, job };
      worker.postMessage(message);
    });

  const pump = () => {
    for (let i = 0; i < queue.length;) {
      const item = queue[i] as Queued;
      if (item.signal?.aborted) {
        queue.splice(i, 1);
        item.resolve(null);
        continue;
      }
      if (item.pdf ? drawing >= drawnAtOnce : idle.length === 0 && started >= poolSize) {
        i += 1;
        continue;
      }
      queue.splice(i, 1);
      if (item.pdf) drawing += 1;
      void item.run().then(
        (cover) => {
          if (item.pdf) drawing -= 1;
          item.resolve(cover);
          pump();
        },
        () => {
          if (item.pdf) drawing -= 1;
          item.resolve(null);
          pump();
        },
      );
    }
  };

  return {
    make(file, box, signal) {
      if (disposed) return Promise.resolve(null);
      const extension = extensionOf(file.name);
      // Drawn or read on this thread (in slices, or in the reader's worker): a few at a time.
      const here = extension === 'pdf' || READER_COVERS.has(extension);
      if (!here && !hasCoverFinder(extension)) return Promise.resolve(null);
      const shrink = async (work: Omit<CoverJob, 'job'> | Omit<PictureJob, 'job'>) =>
        inWorker(await acquireSoon(), work);
      const run =
        extension === 'pdf'
          ? () => renderPdf(decodeBase64(file.data), box)
          : here
            ? async () => {
                const picture = await readCover(decodeBase64(file.data), extension).catch(() => undefined);
                return picture ? shrink({ picture, box }) : null;
              }
            : () => shrink({ extension, data: file.data, box });
      return new Promise((resolve) => {
        queue.push({ run, resolve, pdf: here, ...(signal ? { signal } : {}) });
        pump();
      });
    },
    dispose() {
      disposed = true;
      for (const item of queue.splice(0)) item.resolve(null);
      for (const worker of idle.splice(0)) worker.terminate();
      ownPdf?.dispose();
    },
  };
}
