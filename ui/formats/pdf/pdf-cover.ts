// The first page of a PDF, drawn small for its cover. The library parses in
// its worker; the drawing runs here in slices of a few milliseconds, as the
// library schedules it, so the window stays responsive. All covers share one
// library worker: starting one per book (loading and compiling the library's
// worker code each time) cost far more than the drawing itself.
import type { PDFWorker } from 'pdfjs-dist';
import { openPdf, startPdfWorker } from './open-pdf';

export const PDF_COVER_LIMIT_MS = 15_000;

export interface PdfCoverBox {
  width: number;
  height: number;
}

export interface PdfCoverRenderer {
  /** A JPEG of page 1 fitted inside `box`, as a data URL; null when the first page cannot be drawn. */
  render(bytes: Uint8Array, box: PdfCoverBox): Promise<string | null>;
  /** Ends the shared worker; later renders start a new one. */
  dispose(): void;
}

export function createPdfCoverRenderer(): PdfCoverRenderer {
  let worker: PDFWorker | null = null;

  const render = async (bytes: Uint8Array, box: PdfCoverBox): Promise<string | null> => {
    if (!worker || worker.destroyed) worker = startPdfWorker();
    const own = worker;
    const task = openPdf(bytes.slice(), own);
    let timer: ReturnType<typeof setTimeout> | undefined;
    let late = false;
    const limit = new Promise<null>((resolve) => {
      timer = setTimeout(() => {
        late = true;
        resolve(null);
      }, PDF_COVER_LIMIT_MS);
    });
    const draw = async (): Promise<string | null> => {
      const doc = await task.promise;
      const page = await doc.getPage(1);
      const natural = page.getViewport({ scale: 1 });
      if (!(natural.width > 0 && natural.height > 0)) return null;
      const scale = Math.min(box.width / natural.width, box.height / natural.height);
      const viewport = page.getViewport({ scale });
      const canvas = document.createElement('canvas');
      canvas.width = Math.max(1, Math.floor(viewport.width));
      canvas.height = Math.max(1, Math.floor(viewport.height));
      const context = canvas.getContext('2d');
      if (!context) return null;
      await page.render({ canvasContext: context, canvas, viewport, background: '#ffffff' }).promise;
      return canvas.toDataURL('image/jpeg', 0.85);
    };
    try {
      return await Promise.race([draw(), limit]);
    } catch {
      // A damaged or locked PDF has no cover; opening it says why.
      return null;
    } finally {
      clearTimeout(timer);
      task.promise.catch(() => undefined);
      await task.destroy().catch(() => undefined);
      // A book the worker is still stuck on would hold up every cover after
      // it: the next one starts a fresh worker.
      if (late && worker === own) {
        worker = null;
        own.destroy();
      }
    }
  };

  return {
    render,
    dispose() {
      worker?.destroy();
      worker = null;
    },
  };
}
