// The one door to the PDF library. This module is only ever reached through a
// dynamic import, so the library and its worker are fetched the first time a
// PDF is imported or opened, never at start-up.
// First, before the library's code: WebKitGTK lacks async iteration of streams.
import './install-stream-iteration';
import { getDocument, GlobalWorkerOptions, PDFWorker, type PDFDocumentLoadingTask } from 'pdfjs-dist';
// Bundled as a file of its own under /assets/ (the library's worker behind the
// same engine fix) and started by the library as a module worker; nothing is
// ever fetched from outside the application.
import workerUrl from './pdf-worker?worker&url';
import { documentOptions, MAX_IMAGE_PIXELS } from './pdf-limits';

export { TextLayer } from 'pdfjs-dist';
export type { PDFDocumentProxy, PDFDocumentLoadingTask, PDFPageProxy } from 'pdfjs-dist';

GlobalWorkerOptions.workerSrc = workerUrl;

export { MAX_IMAGE_PIXELS };

/**
 * A PDF library worker that several documents can share, one after another,
 * so that each does not pay for starting the library's worker again.
 * `destroy()` it when done.
 */
export function startPdfWorker(): PDFWorker {
  return new PDFWorker();
}

/**
 * Starts loading a PDF held in memory. The library may hand the buffer to its
 * worker, which detaches it: callers that still need the bytes pass a copy.
 * Without `worker`, the document gets a worker of its own, ended with it.
 */
export function openPdf(bytes: Uint8Array, worker?: PDFWorker): PDFDocumentLoadingTask {
  return getDocument({
    data: bytes,
    ...(worker ? { worker } : {}),
    ...documentOptions(globalThis.location.origin),
  });
}
