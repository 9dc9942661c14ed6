// PDF mode's surface: one page drawn on a canvas at a bounded resolution,
// with the library's selectable text layer laid exactly over it. Each draw
// takes a generation; a draw overtaken by a newer one stops silently.
//
// Drawing a page takes the window's thread 75–135 ms on a large book, too
// long for a turn. So once a page shows and the window is idle, the page a
// forward turn goes to is drawn ahead on a second, hidden canvas, with its
// text layer; that turn then swaps them in instead of drawing. Two canvases,
// no more: each may hold up to ~16 million device pixels (64 MiB), and the
// next page is the one a reader nearly always goes to. The spare holds
// nothing (0 × 0) whenever what it holds would not be shown: on any other
// draw, and on close.

import type { BookDocument } from '../formats';
import type { PDFDocumentLoadingTask, PDFDocumentProxy, PDFPageProxy } from '../formats/pdf';
import type { EffectiveOptions } from './options';
import { nextTask } from '../kit/work-slices';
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

type RenderTask = ReturnType<PDFPageProxy['render']>;
type PageViewport = ReturnType<PDFPageProxy['getViewport']>;
type TextContent = Awaited<ReturnType<PDFPageProxy['getTextContent']>>;

/** A page drawn at the size a draw wants, ready to show. */
interface Sized {
  viewport: PageViewport;
  scale: number;
  userUnit: number;
}

type TextLayer = InstanceType<PdfModule['TextLayer']>;

/** A canvas and the text layer over it: the page on show, or the spare. */
interface Leaf {
  readonly canvas: HTMLCanvasElement;
  readonly text: HTMLElement;
}

/** The next page, being drawn (or drawn) on the spare leaf. */
interface AheadDraw {
  /** Page, zoom, room and device ratio: a draw with the same key shows this one. */
  readonly key: string;
  cancelled: boolean;
  task: RenderTask | null;
  layer: TextLayer | null;
  /** The page with its text layer on the spare leaf, or null when the draw failed or was dropped. */
  done: Promise<Sized | null>;
}

function drawKey(page: number, zoom: number, width: number, deviceRatio: number): string {
  return `${page}|${zoom}|${width}|${deviceRatio}`;
}

/** Frees a leaf's pixels (the engine keeps them while the canvas lives) and its text. */
function release(leaf: Leaf): void {
  leaf.canvas.width = 0;
  leaf.canvas.height = 0;
  delete leaf.canvas.dataset.page;
  leaf.text.replaceChildren();
}

/** Shows or hides a leaf; only the text layer on show is the page's `.kavra-pdf-text`. */
function setHidden(leaf: Leaf, hidden: boolean): void {
  leaf.canvas.hidden = hidden;
  leaf.text.hidden = hidden;
  leaf.text.className = hidden ? 'kavra-pdf-spare-text' : 'kavra-pdf-text';
}

/**
 * Runs `work` once the window is idle after the next frame (so a page just
 * shown is painted first). Returns a cancel function.
 */
function whenIdle(view: Window | null, work: () => void): () => void {
  if (!view) return () => undefined;
  let idle: number | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let frame: number | null = view.requestAnimationFrame(() => {
    frame = null;
    // WebKitGTK 2.50 has no requestIdleCallback: a task after the frame stands in.
    if (typeof view.requestIdleCallback === 'function')
      idle = view.requestIdleCallback(work, { timeout: 200 });
    else timer = setTimeout(work, 0);
  });
  return () => {
    if (frame !== null) view.cancelAnimationFrame(frame);
    if (idle !== null) view.cancelIdleCallback(idle);
    if (timer !== null) clearTimeout(timer);
  };
}

/**
 * The library draws a page in slices of about 15 ms and, in a window, waits
 * for the next animation frame before each slice. Where frames come slowly
 * (software compositing, a busy machine) a page then takes a frame per slice,
 * many times its drawing time; in a window that paints no frames (hidden or
 * minimised) it is never finished. Here each slice follows the last in a task
 * of its own instead: input and painting still run between slices, and a
 * draw no longer waits on frames.
 */
function paceByTasks(task: RenderTask): void {
  const internal = (task as unknown as { _internalRenderTask?: { _useRequestAnimationFrame?: unknown } })
    ._internalRenderTask;
  // Only a task that would wait on frames is paced; any other is left as the library made it.
  if (internal?._useRequestAnimationFrame !== true) return;
  internal._useRequestAnimationFrame = false;
  task.onContinue = (next: () => void) => void nextTask().then(next);
}

/** The page's viewport at the scale a draw wants; fails on a page with no usable size. */
function sizePage(page: PDFPageProxy, zoom: number, width: number, d: number): Sized {
  const natural = page.getViewport({ scale: 1 });
  if (!(natural.width > 0 && natural.height > 0 && Number.isFinite(natural.width + natural.height)))
    throw new Error(INVALID_PAGE);
  const scale = pageScale(natural, zoom, width, d);
  return { viewport: page.getViewport({ scale }), scale, userUnit: page.userUnit || 1 };
}

export class PdfSurface {
  readonly root: HTMLElement;
  private readonly frame: HTMLElement;
  /** The page on show, and the spare the next page is drawn ahead on. */
  private shown: Leaf;
  private spare: Leaf;
  private generation = 0;
  private task: RenderTask | null = null;
  private ahead: AheadDraw | null = null;
  private cancelIdle: (() => void) | null = null;
  private layer: TextLayer | null = null;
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
    const leaf = (hidden: boolean): Leaf => {
      const made = { canvas: doc.createElement('canvas'), text: doc.createElement('div') };
      setHidden(made, hidden);
      return made;
    };
    this.shown = leaf(false);
    this.spare = leaf(true);
    release(this.spare);
    this.frame.append(this.shown.canvas, this.shown.text, this.spare.canvas, this.spare.text);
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
    this.dropAhead();
    release(this.shown);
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
    this.cancelIdle?.();
    this.cancelIdle = null;
    const d = Math.min(2, this.doc.defaultView?.devicePixelRatio || 1);
    const width = this.root.clientWidth;
    const key = drawKey(pageNumber, options.zoom, width, d);
    // The page drawn ahead is shown (or awaited, while still drawing); any other draw drops it.
    const ahead = this.ahead?.key === key ? this.ahead : null;
    if (!ahead) this.dropAhead();
    this.events.onDrawing(true);
    this.frame.hidden = true;
    try {
      let sized = ahead ? await ahead.done : null;
      if (stale()) return;
      if (ahead && sized) {
        this.ahead = null;
        [this.shown, this.spare] = [this.spare, this.shown];
        this.layer = ahead.layer;
        setHidden(this.shown, false);
        setHidden(this.spare, true);
        release(this.spare);
        // The page on show comes first, as it always has (moving hidden nodes costs nothing).
        this.frame.append(this.spare.canvas, this.spare.text);
      } else {
        // Not drawn ahead, or that draw failed: this draw reports what goes wrong.
        this.dropAhead();
        const page = await this.document.getPage(pageNumber);
        if (stale()) return;
        sized = sizePage(page, options.zoom, width, d);
        const drawn = this.startRender(page, this.shown, sized, d);
        this.task = drawn.task;
        await drawn.task.promise;
        if (stale()) return;
        const content = await drawn.text;
        if (stale()) return;
        await this.buildLayer(this.shown, sized, content, (layer) => (this.layer = layer));
        if (stale()) return;
      }
      this.frame.style.setProperty('width', `${sized.viewport.width}px`);
      this.frame.style.setProperty('height', `${sized.viewport.height}px`);
      this.events.onTextLayer?.(this.shown.text);
      this.frame.hidden = false;
      this.setOffset(offset);
      this.events.onDrawn?.();
      if (pageNumber < this.document.numPages) {
        const next = pageNumber + 1;
        this.cancelIdle = whenIdle(this.doc.defaultView, () => {
          this.cancelIdle = null;
          if (!stale()) this.drawAhead(next, options.zoom, width, d);
        });
      }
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

  /** Sizes the leaf's canvas for the page and starts drawing it; the worker reads the page's text meanwhile. */
  private startRender(page: PDFPageProxy, leaf: Leaf, { viewport }: Sized, d: number) {
    const { canvas } = leaf;
    canvas.width = Math.max(1, Math.floor(viewport.width * d));
    canvas.height = Math.max(1, Math.floor(viewport.height * d));
    canvas.style.setProperty('width', `${viewport.width}px`);
    canvas.style.setProperty('height', `${viewport.height}px`);
    canvas.dataset.page = String(page.pageNumber);
    const context = canvas.getContext('2d');
    if (!context) throw new Error(NO_CANVAS);
    const task = page.render({ canvasContext: context, canvas, viewport, transform: [d, 0, 0, d, 0, 0] });
    paceByTasks(task);
    const text = page.getTextContent();
    text.catch(() => undefined);
    return { task, text };
  }

  /** Lays the page's text over the leaf's canvas; `hold` receives the layer before it renders. */
  private async buildLayer(leaf: Leaf, sized: Sized, content: TextContent, hold: (layer: TextLayer) => void) {
    const { text } = leaf;
    text.style.setProperty('width', `${sized.viewport.width}px`);
    text.style.setProperty('height', `${sized.viewport.height}px`);
    text.style.setProperty('--total-scale-factor', String(sized.scale * sized.userUnit));
    text.style.setProperty('--scale-round-x', '1px');
    text.style.setProperty('--scale-round-y', '1px');
    text.replaceChildren();
    const layer = new this.pdf.TextLayer({
      textContentSource: content,
      container: text,
      viewport: sized.viewport,
    });
    hold(layer);
    await layer.render();
  }

  /** Draws `pageNumber` and its text layer on the spare leaf; its failures stay silent until a draw of it. */
  private drawAhead(pageNumber: number, zoom: number, width: number, d: number): void {
    this.dropAhead();
    const leaf = this.spare;
    const ahead: AheadDraw = {
      key: drawKey(pageNumber, zoom, width, d),
      cancelled: false,
      task: null,
      layer: null,
      done: Promise.resolve(null),
    };
    ahead.done = (async () => {
      try {
        const page = await this.document.getPage(pageNumber);
        if (ahead.cancelled) return null;
        const sized = sizePage(page, zoom, width, d);
        const drawn = this.startRender(page, leaf, sized, d);
        ahead.task = drawn.task;
        await drawn.task.promise;
        const content = await drawn.text;
        if (ahead.cancelled) return null;
        await this.buildLayer(leaf, sized, content, (layer) => (ahead.layer = layer));
        return ahead.cancelled ? null : sized;
      } catch {
        // Said by the draw of this page, if the reader goes there.
        if (!ahead.cancelled) release(leaf);
        return null;
      }
    })();
    this.ahead = ahead;
  }

  /** Stops the draw ahead and empties the spare leaf. */
  private dropAhead(): void {
    this.cancelIdle?.();
    this.cancelIdle = null;
    const ahead = this.ahead;
    if (!ahead) return;
    this.ahead = null;
    ahead.cancelled = true;
    ahead.task?.cancel();
    ahead.layer?.cancel();
    release(this.spare);
  }

  /** Paints marks into the page's text layer, replacing the earlier ones. */
  paint(marks: readonly PaintRange[]): void {
    paintMarks(this.shown.text, marks);
  }

  /** The element whose text a selection must lie in for a highlight. */
  get textContainer(): Element {
    return this.shown.text;
  }

  /** Scrolls the painted search hit into the middle of the view; false when none is painted. */
  revealSearchHit(): boolean {
    const hit = this.shown.text.querySelector(`${MARK_SELECTOR}[data-reader-mark='search']`);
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
