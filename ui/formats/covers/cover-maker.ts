// Makes the cover thumbnails the library asks for: PDFs through the PDF
// library's first page, every other kind in cover workers that find and
// shrink the book's own picture. Jobs wait in one queue; a job whose caller
// gave up (the row scrolled away) is dropped before it starts.

import { decodeBase64 } from '../../kit/base64';
import { extensionOf } from '../book-files';
import type { CoverJob, CoverReply } from './cover-protocol';
import { hasCoverFinder } from './find-cover';
import type { CoverBox } from './thumbnail';

export interface CoverFile {
  /** The stored file name; its extension says how to look inside. */
  name: string;
  /** The stored bytes in Base64, as the vault keeps them. */
  data: string;
}

export interface CoverMaker {
  /** A thumbnail of the book's own cover, or null when it has none that can be read. */
  make(file: CoverFile, box: CoverBox, signal?: AbortSignal): Promise<Blob | null>;
  /** Ends the workers; queued jobs resolve with null. */
  dispose(): void;
}

export interface CoverMakerOptions {
  /** Cover workers running at once. */
  workers?: number;
  createWorker?: () => Worker;
  /** Draws a PDF's first page; loaded with the PDF library on first use. */
  renderPdf?: (bytes: Uint8Array, box: CoverBox) => Promise<Blob | null>;
}

/** A job stuck this long (a picture the engine chokes on) ends its worker. */
const JOB_LIMIT_MS = 20_000;

interface Queued {
  run: () => Promise<Blob | null>;
  resolve: (blob: Blob | null) => void;
  signal?: AbortSignal;
  pdf: boolean;
}

function defaultWorker(): Worker {
  return new Worker(new URL('./cover.worker.ts', import.meta.url), { type: 'module' });
}

async function defaultRenderPdf(bytes: Uint8Array, box: CoverBox): Promise<Blob | null> {
  const { renderPdfCover } = await import('../pdf');
  return renderPdfCover(bytes, box);
}

export function createCoverMaker(options: CoverMakerOptions = {}): CoverMaker {
  const poolSize = Math.max(1, options.workers ?? 2);
  const createWorker = options.createWorker ?? defaultWorker;
  const renderPdf = options.renderPdf ?? defaultRenderPdf;
  const idle: Worker[] = [];
  let started = 0;
  let pdfBusy = false;
  let disposed = false;
  let nextJob = 1;
  const queue: Queued[] = [];

  const acquire = (): Worker | undefined => {
    if (idle.length > 0) return idle.pop();
    if (started >= poolSize) return undefined;
    started += 1;
    return createWorker();
  };

  const inWorker = (worker: Worker, file: CoverFile, box: CoverBox): Promise<Blob | null> =>
    new Promise((resolve) => {
      const job = nextJob++;
      let done = false;
      const finish = (blob: Blob | null, healthy: boolean) => {
        if (done) return;
        done = true;
        clearTimeout(timer);
        worker.removeEventListener('message', onMessage);
        worker.removeEventListener('error', onError);
        if (healthy && !disposed) idle.push(worker);
        else {
          worker.terminate();
          started -= 1;
        }
        resolve(blob);
      };
      const onMessage = (event: MessageEvent<CoverReply>) => {
        if (event.data.job !== job) return;
        finish('cover' in event.data ? event.data.cover : null, true);
      };
      const onError = () => finish(null, false);
      const timer = setTimeout(() => finish(null, false), JOB_LIMIT_MS);
      worker.addEventListener('message', onMessage);
      worker.addEventListener('error', onError);
      const message: CoverJob = { job, extension: extensionOf(file.name), data: file.data, box };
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
      if (item.pdf ? pdfBusy : idle.length === 0 && started >= poolSize) {
        i += 1;
        continue;
      }
      queue.splice(i, 1);
      if (item.pdf) pdfBusy = true;
      void item.run().then(
        (blob) => {
          if (item.pdf) pdfBusy = false;
          item.resolve(blob);
          pump();
        },
        () => {
          if (item.pdf) pdfBusy = false;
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
      const pdf = extension === 'pdf';
      if (!pdf && !hasCoverFinder(extension)) return Promise.resolve(null);
      return new Promise((resolve) => {
        const run = pdf
          ? () => renderPdf(decodeBase64(file.data), box)
          : () => {
              const worker = acquire();
              return worker ? inWorker(worker, file, box) : Promise.resolve(null);
            };
        queue.push({ run, resolve, pdf, ...(signal ? { signal } : {}) });
        pump();
      });
    },
    dispose() {
      disposed = true;
      for (const item of queue.splice(0)) item.resolve(null);
      for (const worker of idle.splice(0)) worker.terminate();
    },
  };
}
