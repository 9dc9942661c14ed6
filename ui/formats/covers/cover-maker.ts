// Makes the cover thumbnails the library asks for in cover workers, which find
// and shrink the book's own picture or draw a PDF's first page. Books whose
// cover only their own reader finds are read first (in that reader's worker).
// Jobs wait in one queue, those on screen first; a job whose caller gave up
// (the row scrolled away) is dropped before it starts.

import { decodeBase64 } from '../../kit/base64';
import { extensionOf, KINDLE_EXTENSIONS } from '../book-files';
import type { CoverJob, CoverReply, PictureJob } from './cover-protocol';
import { hasCoverFinder } from './find-cover';
import { WorkerPool } from './worker-pool';
import type { CoverBox } from './thumbnail';

export interface CoverFile {
  /** The stored file name; its extension says how to look inside. */
  name: string;
  /** The stored bytes in Base64, as the vault keeps them. */
  data: string;
}

export interface CoverRequest {
  /** Aborted when nobody waits for the cover any more: a job not yet started is dropped. */
  signal?: AbortSignal;
  /**
   * Which queued job goes first, read each time a worker is free: lower
   * first, equal ones in the order asked. A cover on screen goes before one
   * of the row beyond it, wherever each was asked for.
   */
  rank?: () => number;
}

export interface CoverMaker {
  /** A thumbnail of the book's own cover as a data URL, or null when it has none that can be read. */
  make(file: CoverFile, box: CoverBox, request?: CoverRequest): Promise<string | null>;
  /**
   * Gets ready for covers of books of this kind before any is asked for: the
   * PDF worker loads the PDF library while the library's first screen is
   * still being drawn. Later calls for a kind do nothing.
   */
  prepare(extension: string): void;
  /** Ends the workers; queued jobs resolve with null. */
  dispose(): void;
}

export interface CoverMakerOptions {
  /** Cover workers running at once. */
  workers?: number;
  /** Books read by their own reader at once (each reader has its worker). */
  readAtOnce?: number;
  createWorker?: () => Worker;
  /** The worker that draws PDFs (by default one that loads the PDF library as it starts; else `createWorker`). */
  createPdfWorker?: () => Worker;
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
  request: CoverRequest;
  /** `read`: by the book's own reader first, then shrunk in a cover worker. */
  kind: 'pdf' | 'read' | 'picture';
}

const rankOf = (item: Queued) => item.request.rank?.() ?? 0;

function defaultPdfWorker(): Worker {
  return new Worker(new URL('./pdf-cover.worker.ts', import.meta.url), { type: 'module' });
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

export function createCoverMaker(options: CoverMakerOptions = {}): CoverMaker {
  const poolSize = Math.max(1, options.workers ?? 2);
  const createWorker = options.createWorker ?? defaultWorker;
  const readCover = options.readCover ?? defaultReadCover;
  const readAtOnce = Math.max(1, options.readAtOnce ?? 2);
  let reading = 0;
  let disposed = false;
  let nextJob = 1;
  const queue: Queued[] = [];
  const pictures = new WorkerPool(poolSize, createWorker);
  // PDFs have a worker of their own: the PDF library it loads is far larger
  // than the rest of a cover worker, and a second PDF worker drawing beside
  // it made the first screen of PDF covers slower, not faster, in WebKitGTK
  // on two cores (7-10 s against 2.6-5.5 s, under the same load).
  const pdfs = new WorkerPool(
    1,
    options.createPdfWorker ?? (options.createWorker ? createWorker : defaultPdfWorker),
  );
  const poolOf = (kind: Queued['kind']) => (kind === 'pdf' ? pdfs : pictures);
  let pdfStarted = false;

  const inWorker = async (
    pool: WorkerPool,
    work: Omit<CoverJob, 'job'> | Omit<PictureJob, 'job'>,
  ): Promise<string | null> => {
    const worker = await pool.acquire();
    return new Promise((resolve) => {
      const job = nextJob++;
      let done = false;
      const finish = (cover: string | null, healthy: boolean) => {
        if (done) return;
        done = true;
        clearTimeout(timer);
        worker.removeEventListener('message', onMessage);
        worker.removeEventListener('error', onError);
        pool.release(worker, healthy);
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
  };

  const pump = () => {
    for (const item of queue.filter((queued) => queued.request.signal?.aborted)) {
      queue.splice(queue.indexOf(item), 1);
      item.resolve(null);
    }
    // Stable: jobs of one rank keep the order they were asked in.
    for (const item of [...queue].sort((a, b) => rankOf(a) - rankOf(b))) {
      if (item.kind === 'read' ? reading >= readAtOnce : !poolOf(item.kind).free) continue;
      queue.splice(queue.indexOf(item), 1);
      if (item.kind === 'read') reading += 1;
      void item.run().then(
        (cover) => {
          if (item.kind === 'read') reading -= 1;
          item.resolve(cover);
          pump();
        },
        () => {
          if (item.kind === 'read') reading -= 1;
          item.resolve(null);
          pump();
        },
      );
    }
  };

  return {
    make(file, box, request = {}) {
      if (disposed) return Promise.resolve(null);
      const extension = extensionOf(file.name);
      const kind = extension === 'pdf' ? 'pdf' : READER_COVERS.has(extension) ? 'read' : 'picture';
      if (kind === 'picture' && !hasCoverFinder(extension)) return Promise.resolve(null);
      const run =
        kind === 'read'
          ? async () => {
              const picture = await readCover(decodeBase64(file.data), extension).catch(() => undefined);
              return picture ? inWorker(pictures, { picture, box }) : null;
            }
          : () => inWorker(poolOf(kind), { extension, data: file.data, box });
      return new Promise((resolve) => {
        queue.push({ run, resolve, kind, request });
        pump();
      });
    },
    prepare(extension) {
      if (disposed || pdfStarted || extension.toLowerCase() !== 'pdf') return;
      pdfStarted = true;
      // Starting the PDF worker loads the PDF library in it.
      void pdfs.acquire().then((worker) => pdfs.release(worker, true));
    },
    dispose() {
      disposed = true;
      for (const item of queue.splice(0)) item.resolve(null);
      pictures.dispose();
      pdfs.dispose();
    },
  };
}
