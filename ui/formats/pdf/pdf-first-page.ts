// The first page of a PDF drawn small for its cover, inside a cover worker:
// the PDF library parses and draws on the worker's own thread onto an
// OffscreenCanvas, so a cover costs the window's thread nothing. Loaded only
// by the cover worker, once the library shows PDFs.
//
// The library's worker code is imported first: it publishes its message
// handler on the global object, so the library talks to it in this thread
// (in a worker the library cannot start a worker of its own: it looks for
// `window`). Its module also answers on the worker's own port; its messages
// name no cover job and the cover maker passes them by.
import './install-stream-iteration';
import 'pdfjs-dist/build/pdf.worker.min.mjs';
import { AnnotationMode, getDocument } from 'pdfjs-dist';
import { CachedBinaryDataFactory } from './pdf-binary-data';
import { documentOptions } from './pdf-limits';

export { prefetchCommonFonts } from './pdf-binary-data';

export interface FirstPageBox {
  width: number;
  height: number;
}

interface CanvasEntry {
  canvas: OffscreenCanvas | null;
  context: OffscreenCanvasRenderingContext2D | null;
}

/** The library's scratch canvases, made without a document. */
class OffscreenCanvasFactory {
  create(width: number, height: number): CanvasEntry {
    if (width <= 0 || height <= 0) throw new Error('Invalid canvas size');
    const canvas = new OffscreenCanvas(width, height);
    return { canvas, context: canvas.getContext('2d', { willReadFrequently: true }) };
  }
  reset(entry: CanvasEntry, width: number, height: number): void {
    if (!entry.canvas || width <= 0 || height <= 0) throw new Error('Invalid canvas size');
    entry.canvas.width = width;
    entry.canvas.height = height;
  }
  destroy(entry: CanvasEntry): void {
    if (entry.canvas) entry.canvas.width = entry.canvas.height = 0;
    entry.canvas = null;
    entry.context = null;
  }
}

/**
 * SVG filters need a document; a cover draws without them (they serve
 * high-contrast colours and a few transfer functions, invisible at this size).
 */
class NoFilterFactory {
  addFilter(): string {
    return 'none';
  }
  addHCMFilter(): string {
    return 'none';
  }
  addAlphaFilter(): string {
    return 'none';
  }
  addLuminosityFilter(): string {
    return 'none';
  }
  addKnockoutFilter(): string {
    return 'none';
  }
  addHighlightHCMFilter(): string {
    return 'none';
  }
  addSelectionHCMFilter(): string {
    return 'none';
  }
  addSelectionFilter(): string {
    return 'none';
  }
  createSelectionStyle(): null {
    return null;
  }
  destroy(): void {}
}

/** Page 1 fitted inside `box` as a JPEG, or null when the page has no size. Throws on a damaged or locked PDF. */
export async function drawFirstPage(bytes: Uint8Array, box: FirstPageBox): Promise<Blob | null> {
  const task = getDocument({
    data: bytes,
    CanvasFactory: OffscreenCanvasFactory,
    FilterFactory: NoFilterFactory,
    ...documentOptions(globalThis.location.origin),
    // Character maps and standard fonts come from this worker's own store of
    // them, so each file is fetched once however many covers need it.
    useWorkerFetch: false,
    BinaryDataFactory: CachedBinaryDataFactory,
    verbosity: 0,
  });
  try {
    const doc = await task.promise;
    const page = await doc.getPage(1);
    const natural = page.getViewport({ scale: 1 });
    if (!(natural.width > 0 && natural.height > 0)) return null;
    // Drawn at the thumbnail's own size: never a full page scaled down after.
    const viewport = page.getViewport({
      scale: Math.min(box.width / natural.width, box.height / natural.height),
    });
    const canvas = new OffscreenCanvas(
      Math.max(1, Math.floor(viewport.width)),
      Math.max(1, Math.floor(viewport.height)),
    );
    // A canvas in memory, not on the graphics card: the page is read back
    // whole to make the JPEG. In WebKitGTK the read-back of a card-drawn
    // canvas took up to 650 ms per cover, about a quarter of the first
    // screen's time; drawing into memory costs no more for a page this small.
    const context = canvas.getContext('2d', { willReadFrequently: true });
    if (!context) return null;
    await page.render({
      canvasContext: context as unknown as CanvasRenderingContext2D,
      canvas: canvas as unknown as HTMLCanvasElement,
      viewport,
      background: '#ffffff',
      // Links, form fields and notes are not part of a cover, and their
      // appearances are parsed and drawn apart from the page's own content.
      annotationMode: AnnotationMode.DISABLE,
    }).promise;
    return await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.85 });
  } finally {
    task.promise.catch(() => undefined);
    await task.destroy().catch(() => undefined);
  }
}
