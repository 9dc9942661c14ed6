// PDF mode's surface: one page drawn on a canvas at a bounded resolution,
// with the library's selectable text layer laid exactly over it. Each draw
// takes a generation; a draw overtaken by a newer one stops silently.

import type { BookDocument } from '../formats';
import type { PDFDocumentLoadingTask, PDFDocumentProxy, PDFPageProxy } from '../formats/pdf';
import type { EffectiveOptions } from './options';
import { MARK_SELECTOR, paintMarks, type PaintRange } from './paint';
import './reading.css';

type PdfModule = typeof import('../formats/pdf');

export interface OpenedPdf {
  module: PdfModule;
  document: PDFDocumentProxy;
}

/**
 * Loads the PDF module on demand and opens a PDF held in memory. The loading
 * task goes to `hold` at once, so that closing the view releases it whatever
 * happens next.
 */
export async function loadPdf(
  bytes: Uint8Array,
  hold: (task: PDFDocumentLoadingTask) => void,
): Promise<OpenedPdf> {
  const module = await import('../formats/pdf');
  // The library may hand its buffer to the worker: keep the caller's bytes whole.
  const task = module.openPdf(bytes.slice());
  hold(task);
  try {
    return { module, document: await task.promise };
  } catch (error) {
    throw new Error(module.describePdfReadingFailure(error), { cause: error });
  }
}

/** A PDF's pages stand in for sections: the view counts, titles and navigates them alike. */
export function pdfBook(pages: number): BookDocument {
  const sections = Array.from({ length: pages }, (_, i) => ({ title: `Page ${i + 1}`, html: '', text: '' }));
  return { format: 'PDF', sections, toc: [] };
}

export const INVALID_PAGE = 'This PDF page has invalid dimensions';
const NO_CANVAS = 'This PDF page cannot be drawn here.';
const OWN_SENTENCES = new Set([INVALID_PAGE, NO_CANVAS]);
const MAX_CANVAS_HEIGHT = 8192;
const MAX_CANVAS_AREA = 16_000_000;

/** The scale a page is drawn at: the wanted one, bounded in device pixels. */
export function pageScale(
  page: { width: number; height: number },
  zoom: number,
  innerWidth: number,
  deviceRatio: number,
): number {
  const d = Math.min(2, deviceRatio > 0 && Number.isFinite(deviceRatio) ? deviceRatio : 1);
  const wanted = zoom > 0 ? zoom / 100 : Math.max(200, innerWidth - 48) / page.width;
  return Math.min(
    wanted,
    MAX_CANVAS_HEIGHT / (page.height * d),
    Math.sqrt(MAX_CANVAS_AREA / (page.width * page.height)) / d,
  );
}

function ignorable(error: unknown): boolean {
  const name = error && typeof error === 'object' && 'name' in error ? String(error.name) : '';
  return name === 'RenderingCancelledException' || name === 'AbortException';
}

export class PdfSurface {
  readonly root: HTMLElement;
  private readonly frame: HTMLElement;
  private readonly canvas: HTMLCanvasElement;
  private readonly text: HTMLElement;
  private generation = 0;
  private task: ReturnType<PDFPageProxy['render']> | null = null;
  private layer: InstanceType<PdfModule['TextLayer']> | null = null;
  private restoring = 0;
  private width = 0;
  private resizeTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly observer: ResizeObserver | null;

  constructor(
    private readonly doc: Document,
    private readonly pdf: PdfModule,
    private readonly document: PDFDocumentProxy,
    private readonly events: {
      onScroll(): void;
      onDrawing(drawing: boolean): void;
      onError(message: string): void;
      /** The surface changed width; fired after 80 ms of quiet. */
      onResize(): void;
      /** The page's text layer is rendered: the moment to paint marks into it. */
      onTextLayer?(layer: HTMLElement): void;
      /** A draw finished and the page shows at its offset. */
      onDrawn?(): void;
    },
  ) {
    this.root = doc.createElement('div');
    this.root.className = 'kavra-pdf-surface';
    this.root.tabIndex = 0;
    this.root.setAttribute('role', 'document');
    this.root.setAttribute('aria-label', 'PDF page');
    this.frame = doc.createElement('div');
    this.frame.className = 'kavra-pdf-page';
    this.canvas = doc.createElement('canvas');
    this.text = doc.createElement('div');
    this.text.className = 'kavra-pdf-text';
    this.frame.append(this.canvas, this.text);
    this.root.appendChild(this.frame);
    this.root.addEventListener('scroll', this.scrolled, { passive: true });
    const View = doc.defaultView;
    this.observer = View && 'ResizeObserver' in View ? new View.ResizeObserver(this.resized) : null;
  }

  private readonly resized = () => {
    const width = this.root.clientWidth;
    if (width === this.width) return;
    this.width = width;
    if (this.resizeTimer !== null) clearTimeout(this.resizeTimer);
    this.resizeTimer = setTimeout(() => {
      this.resizeTimer = null;
      this.events.onResize();
    }, 80);
  };

  private readonly scrolled = () => {
    if (this.restoring === 0) this.events.onScroll();
  };

  mount(parent: Element): void {
    parent.appendChild(this.root);
    this.width = this.root.clientWidth;
    this.observer?.observe(this.root);
  }

  destroy(): void {
    this.observer?.disconnect();
    if (this.resizeTimer !== null) clearTimeout(this.resizeTimer);
    this.generation++;
    this.task?.cancel();
    this.layer?.cancel();
    this.root.removeEventListener('scroll', this.scrolled);
    this.root.remove();
  }

  /** Surround colour and page brightness apply without a redraw. */
  applyLook(options: EffectiveOptions, paper: string): void {
    this.root.style.setProperty('--reading-paper', paper);
    this.root.style.setProperty('--reading-brightness', `${options.imageBrightness}%`);
  }

  /** Draws a page; resolves when drawn, overtaken or failed (failures go to `onError`). */
  async draw(pageNumber: number, options: EffectiveOptions, offset: number): Promise<void> {
    const generation = ++this.generation;
    const stale = () => generation !== this.generation;
    this.task?.cancel();
    this.layer?.cancel();
    this.task = null;
    this.layer = null;
    this.events.onDrawing(true);
    this.frame.hidden = true;
    try {
      const page = await this.document.getPage(pageNumber);
      if (stale()) return;
      const natural = page.getViewport({ scale: 1 });
      if (!(natural.width > 0 && natural.height > 0 && Number.isFinite(natural.width + natural.height)))
        throw new Error(INVALID_PAGE);
      const view = this.doc.defaultView;
      const d = Math.min(2, view?.devicePixelRatio || 1);
      const scale = pageScale(natural, options.zoom, this.root.clientWidth, d);
      const viewport = page.getViewport({ scale });
      this.canvas.width = Math.max(1, Math.floor(viewport.width * d));
      this.canvas.height = Math.max(1, Math.floor(viewport.height * d));
      for (const el of [this.canvas, this.text, this.frame]) {
        el.style.setProperty('width', `${viewport.width}px`);
        el.style.setProperty('height', `${viewport.height}px`);
      }
      this.text.style.setProperty('--total-scale-factor', String(scale * (page.userUnit || 1)));
      this.text.style.setProperty('--scale-round-x', '1px');
      this.text.style.setProperty('--scale-round-y', '1px');
      const context = this.canvas.getContext('2d');
      if (!context) throw new Error(NO_CANVAS);
      this.task = page.render({
        canvasContext: context,
        canvas: this.canvas,
        viewport,
        transform: [d, 0, 0, d, 0, 0],
      });
      // The library's worker reads the page's text while this thread draws.
      const textContent = page.getTextContent();
      textContent.catch(() => undefined);
      await this.task.promise;
      if (stale()) return;
      this.text.replaceChildren();
      const layer = new this.pdf.TextLayer({
        textContentSource: await textContent,
        container: this.text,
        viewport,
      });
      if (stale()) return;
      this.layer = layer;
      await layer.render();
      if (stale()) return;
      this.events.onTextLayer?.(this.text);
      this.frame.hidden = false;
      this.setOffset(offset);
      this.events.onDrawn?.();
    } catch (error) {
      if (stale() || ignorable(error)) return;
      // The surface's own sentences stand; anything the library or the engine
      // threw is the damaged-PDF sentence, never its raw text.
      const own = error instanceof Error && OWN_SENTENCES.has(error.message);
      this.events.onError(own ? error.message : this.pdf.describePdfReadingFailure(error));
    } finally {
      if (!stale()) this.events.onDrawing(false);
    }
  }

  /** Paints marks into the page's text layer, replacing the earlier ones. */
  paint(marks: readonly PaintRange[]): void {
    paintMarks(this.text, marks);
  }

  /** The element whose text a selection must lie in for a highlight. */
  get textContainer(): Element {
    return this.text;
  }

  /** Scrolls the painted search hit into the middle of the view; false when none is painted. */
  revealSearchHit(): boolean {
    const hit = this.text.querySelector(`${MARK_SELECTOR}[data-reader-mark='search']`);
    if (!hit) return false;
    const rect = hit.getBoundingClientRect();
    const view = this.root.getBoundingClientRect();
    this.restoring++;
    this.root.scrollTop += rect.top + rect.height / 2 - (view.top + this.root.clientHeight / 2);
    this.root.scrollLeft += rect.left + rect.width / 2 - (view.left + this.root.clientWidth / 2);
    requestAnimationFrame(() => requestAnimationFrame(() => this.restoring--));
    return true;
  }

  measureOffset(): number {
    const range = this.root.scrollHeight - this.root.clientHeight;
    return range > 0 ? Math.min(1, Math.max(0, this.root.scrollTop / range)) : 0;
  }

  setOffset(offset: number): void {
    this.restoring++;
    this.root.scrollLeft = 0;
    this.root.scrollTop = Math.max(0, this.root.scrollHeight - this.root.clientHeight) * offset;
    requestAnimationFrame(() => requestAnimationFrame(() => this.restoring--));
  }

  focus(): void {
    this.root.focus({ preventScroll: true });
  }
}
