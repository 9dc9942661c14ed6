// One reading view without its chrome: the working state, the opened book,
// navigation, appearance changes, autosave and the unsaved-work entry. The
// view component reads its signals and hands it the element to draw in.

import { batch, computed, signal, type Signal } from '@preact/signals';
import type { ReadingState, Rec } from '../records';
import { convertBook, type BookDocument } from '../formats';
import { extensionOf } from '../formats/book-files';
import type { PDFDocumentLoadingTask } from '../formats/pdf';
import { ComicSurface } from './comic-surface';
import { PdfSurface, loadPdf, pdfBook, type OpenedPdf } from './pdf-surface';
import {
  effectiveOptions,
  mergeOptions,
  resetOptions,
  surfaceColours,
  type EffectiveOptions,
} from './options';
import {
  MESSAGES,
  goToMessage,
  isFinished,
  offsetMoved,
  openingState,
  parseGoTo,
  popReturn,
  pushReturn,
  stateFromDetails,
  withTotal,
  type ReadingMode,
  type ReturnPlace,
} from './position';
import { SaveLoop, errorText, type SaveReading } from './save-loop';
import { TextSurface } from './text-surface';
import { registerReadingWork, type UnsavedWorkRegistry } from './unsaved';

export interface StoredFile {
  name: string;
  bytes: Uint8Array;
}

export interface RequestedJump {
  section: number;
  offset: number;
  anchor?: number;
}

export interface ReadingInputs {
  book: Rec;
  /** The stored file, or null when the book is its note body. */
  file: StoredFile | null;
  body: string;
  stored: ReadingState | undefined;
  /** Reads the stored state again (discarding unsaved changes adopts it). */
  readStored: () => ReadingState | undefined;
  save: SaveReading;
  registry?: UnsavedWorkRegistry;
  onJumpDone?: () => void;
  onFocusMode?: (on: boolean) => void;
  /** Whether the application shows its dark theme (`auto` follows it). */
  appDark?: () => boolean;
  convert?: (bytes: Uint8Array, extension: string) => Promise<BookDocument>;
  doc?: Document;
}

export type Panel = 'contents' | 'appearance' | null;

export class ReadingController {
  readonly state: Signal<ReadingState>;
  readonly book = signal<BookDocument | null>(null);
  readonly loading = signal(true);
  readonly alert = signal('');
  readonly notice = signal('');
  readonly panel = signal<Panel>(null);
  readonly focusMode = signal(false);
  readonly returns = signal<ReturnPlace[]>([]);
  readonly paging = signal({ page: 1, pages: 1 });
  readonly goToError = signal('');

  /** A PDF page is being drawn; "Opening book…" shows meanwhile. */
  readonly drawing = signal(false);
  readonly mode = computed<ReadingMode>(() => {
    const book = this.book.value;
    if (book && this.pdf.value) return 'pdf';
    return book?.layout === 'images' ? 'comic' : 'text';
  });
  private readonly pdf = signal<OpenedPdf | null>(null);
  private pdfTask: PDFDocumentLoadingTask | null = null;
  /** What the PDF page on show was drawn for; other changes only restore the scroll. */
  private drawnFor = '';

  readonly options = computed<EffectiveOptions>(() => effectiveOptions(this.state.value.options));
  readonly atStart = computed(() => this.state.value.section === 1 && this.paging.value.page <= 1);
  readonly atEnd = computed(() => {
    const { section, total } = this.state.value;
    return section === total && this.paging.value.page >= this.paging.value.pages;
  });
  readonly finished = computed(() => isFinished(this.state.value));

  readonly loop: SaveLoop;
  private readonly work: ReturnType<typeof registerReadingWork>;
  private readonly doc: Document;
  private surface: TextSurface | ComicSurface | PdfSurface | null = null;
  private element: HTMLElement | null = null;
  private closed = false;
  private pendingJump: RequestedJump | null = null;
  /** The first visible character as last seen on screen; a resize restores it. */
  private seenAnchor: number | undefined;

  constructor(private readonly inputs: ReadingInputs) {
    this.doc = inputs.doc ?? document;
    this.state = signal(openingState(inputs.stored, inputs.book));
    this.loop = new SaveLoop({
      bookId: inputs.book.id,
      save: inputs.save,
      current: () => this.state.peek(),
      prepare: () => this.recordAnchor(),
      base: inputs.stored ? JSON.stringify(inputs.stored) : null,
    });
    this.work = registerReadingWork({
      title: inputs.book.title ?? '',
      file: inputs.file?.name ?? null,
      loop: this.loop,
      state: () => this.state.peek(),
      discard: () => this.discardChanges(),
      registry: inputs.registry,
    });
  }

  get title(): string {
    return this.inputs.book.title ?? '';
  }

  /** Converts the book; a failure shows in the alert line and leaves the tab usable. */
  async open(): Promise<void> {
    const { file } = this.inputs;
    const convert = this.inputs.convert ?? convertBook;
    try {
      let document: BookDocument;
      if (file && extensionOf(file.name) === 'pdf') {
        const opened = await loadPdf(file.bytes, (task) => (this.pdfTask = task));
        this.pdf.value = opened;
        document = pdfBook(opened.document.numPages);
      } else if (file) {
        document = await convert(file.bytes, extensionOf(file.name));
      } else {
        document = await convert(new TextEncoder().encode(this.inputs.body || ' '), 'txt');
      }
      if (this.closed) return;
      batch(() => {
        this.book.value = document;
        this.state.value = withTotal(this.state.peek(), document.sections.length);
        this.loading.value = false;
      });
      // A first opening stores its starting place at once.
      if (!this.inputs.stored) this.loop.changed();
      this.render();
      if (this.pendingJump) this.jumpTo(this.pendingJump);
    } catch (error) {
      if (this.closed) return;
      batch(() => {
        this.loading.value = false;
        this.alert.value = errorText(error);
      });
    }
  }

  /** The element the surface draws in; the component calls this once it exists. */
  attach(element: HTMLElement | null): void {
    if (element === this.element) return;
    this.surface?.destroy();
    this.surface = null;
    this.element = element;
    this.render();
  }

  private ensureSurface(): TextSurface | ComicSurface | PdfSurface | null {
    if (!this.element || !this.book.peek()) return null;
    const wanted = this.mode.peek();
    const pdf = this.pdf.peek();
    if (wanted === 'pdf' && pdf && !(this.surface instanceof PdfSurface)) {
      this.surface?.destroy();
      this.drawnFor = '';
      this.surface = new PdfSurface(this.doc, pdf.module, pdf.document, {
        onScroll: () => this.tracked(),
        onDrawing: (drawing) => (this.drawing.value = drawing),
        onError: (message) => (this.alert.value = message),
        onResize: () => this.render(),
      });
      this.surface.mount(this.element);
    } else if (wanted === 'comic' && !(this.surface instanceof ComicSurface)) {
      this.surface?.destroy();
      this.surface = new ComicSurface(this.doc, () => this.tracked());
      this.surface.mount(this.element);
    } else if (wanted === 'text' && !(this.surface instanceof TextSurface)) {
      this.surface?.destroy();
      this.surface = new TextSurface(this.doc, {
        onScroll: () => this.tracked(),
        onResize: () => this.render(this.seenAnchor),
        onLink: (section, anchor) => this.jumpTo({ section, offset: 0 }, anchor || undefined),
      });
      this.surface.mount(this.element);
    }
    return this.surface;
  }

  private colours() {
    return surfaceColours(this.options.peek(), this.inputs.appDark?.() ?? false);
  }

  /** Draws the current section at the state's place (or at `anchor`, when given). */
  render(anchor?: number): void {
    const surface = this.ensureSurface();
    const document = this.book.peek();
    if (!surface || !document) return;
    const state = this.state.peek();
    const section = document.sections[state.section - 1];
    if (!section) return;
    const options = this.options.peek();
    if (surface instanceof PdfSurface) {
      surface.applyLook(options, this.colours().paper);
      // Only the page, its zoom or the room it has change the drawing.
      const key = `${state.section}|${options.zoom}|${surface.root.clientWidth}`;
      if (key !== this.drawnFor) {
        this.drawnFor = key;
        this.alert.value = '';
        void surface.draw(state.section, options, state.offset);
      } else surface.setOffset(state.offset);
    } else if (surface instanceof TextSurface) {
      surface.present({
        section,
        options,
        colours: this.colours(),
        language: document.language,
        offset: state.offset,
        anchor: anchor ?? state.anchor,
      });
      this.seenAnchor = anchor ?? state.anchor;
      if (this.seenAnchor === undefined) this.noteSeenAnchor();
    } else {
      surface.present({ section, options, colours: this.colours(), offset: state.offset });
    }
    this.updatePaging();
  }

  private updatePaging(): void {
    const s = this.surface;
    const next =
      s instanceof TextSurface && s.isPaged
        ? { page: s.pageIndex() + 1, pages: s.pageCount() }
        : { page: 1, pages: 1 };
    const now = this.paging.peek();
    if (now.page !== next.page || now.pages !== next.pages) this.paging.value = next;
  }

  /** Position tracking after the reader scrolled. */
  private tracked(): void {
    if (this.loading.peek() || this.drawing.peek() || this.closed || !this.surface) return;
    this.updatePaging();
    const measured = this.surface.measureOffset();
    const state = this.state.peek();
    if (offsetMoved(state.offset, measured)) {
      const { anchor: _dropped, ...rest } = state;
      this.state.value = { ...rest, offset: measured };
      this.loop.changed();
    }
    this.noteSeenAnchor();
  }

  /**
   * Notes the first visible character now: a resize must restore what was on
   * show before the layout changed, and by the time a resize is noticed the
   * new layout is already in place.
   */
  private noteSeenAnchor(): void {
    if (this.surface instanceof TextSurface) this.seenAnchor = this.surface.anchor();
  }

  /**
   * Records the text anchor when the place has none. An anchor still in the
   * state is where the reader was put and has not moved from; measuring it
   * again from a page's first character would creep backwards at each change.
   */
  private recordAnchor(): void {
    const state = this.state.peek();
    if (state.anchor !== undefined || !(this.surface instanceof TextSurface)) return;
    const anchor = this.surface.anchor();
    if (anchor !== undefined) this.state.value = { ...state, anchor };
  }

  /** Replaces the working state; a message about the previous place no longer applies. */
  private set(next: ReadingState): void {
    batch(() => {
      this.state.value = next;
      this.notice.value = '';
    });
    this.loop.changed();
  }

  next(): void {
    const s = this.surface;
    if (s instanceof TextSurface && s.isPaged && s.pageIndex() < s.pageCount() - 1) {
      this.turnColumn(s, s.pageIndex() + 1);
      return;
    }
    const state = this.state.peek();
    if (state.section >= state.total) return;
    this.showSection(state.section + 1, 0);
  }

  previous(): void {
    const s = this.surface;
    if (s instanceof TextSurface && s.isPaged && s.pageIndex() > 0) {
      this.turnColumn(s, s.pageIndex() - 1);
      return;
    }
    const state = this.state.peek();
    if (state.section <= 1) return;
    const paged = s instanceof TextSurface && s.isPaged;
    this.showSection(state.section - 1, paged ? 1 : 0);
  }

  private turnColumn(surface: TextSurface, index: number): void {
    surface.goToPage(index);
    const { anchor: _dropped, ...rest } = this.state.peek();
    this.set({ ...rest, offset: surface.measureOffset() });
    this.updatePaging();
    this.noteSeenAnchor();
  }

  private showSection(section: number, offset: number): void {
    const { anchor: _dropped, ...rest } = this.state.peek();
    this.set({ ...rest, section, offset });
    this.render();
  }

  /** A jump (contents, link, go to, mark): the place left goes on the return stack. */
  jumpTo(target: RequestedJump, elementId?: string): void {
    if (this.loading.peek() || !this.book.peek()) {
      this.pendingJump = target;
      return;
    }
    const state = this.state.peek();
    const section = Math.max(1, Math.min(state.total, target.section));
    this.recordAnchor();
    const here = this.state.peek();
    this.returns.value = pushReturn(this.returns.peek(), {
      section: here.section,
      offset: here.offset,
      anchor: here.anchor,
    });
    const next: ReadingState = { ...here, section, offset: target.offset };
    delete next.anchor;
    if (target.anchor !== undefined) next.anchor = target.anchor;
    this.set(next);
    this.render();
    if (elementId && this.surface instanceof TextSurface && this.surface.revealElement(elementId)) {
      this.set({ ...this.state.peek(), offset: this.surface.measureOffset() });
      this.updatePaging();
    }
    if (this.pendingJump === target) {
      this.pendingJump = null;
      this.inputs.onJumpDone?.();
    }
  }

  /** A jump handed in by the library (a mark from the notebook). */
  requestJump(target: RequestedJump): void {
    this.pendingJump = target;
    if (!this.loading.peek() && this.book.peek()) this.jumpTo(target);
  }

  /** The go-to field; returns whether it jumped (else the field shows the message). */
  goTo(text: string): boolean {
    const total = this.state.peek().total;
    const section = parseGoTo(text, total);
    if (section === null) {
      this.goToError.value = goToMessage(total);
      return false;
    }
    this.goToError.value = '';
    this.jumpTo({ section, offset: 0 });
    return true;
  }

  returnBack(): void {
    const [place, rest] = popReturn(this.returns.peek());
    if (!place) return;
    this.returns.value = rest;
    const next: ReadingState = { ...this.state.peek(), section: place.section, offset: place.offset };
    delete next.anchor;
    if (place.anchor !== undefined) next.anchor = place.anchor;
    this.set(next);
    this.render();
    this.notice.value = MESSAGES.returned;
  }

  finish(): void {
    const { anchor: _dropped, ...rest } = this.state.peek();
    this.set({ ...rest, offset: 1 });
    this.render();
    this.notice.value = MESSAGES.finished;
  }

  /** An appearance change: the anchor first, then the merged options, then the place again. */
  setOptions(patch: Partial<EffectiveOptions>): void {
    this.recordAnchor();
    const state = this.state.peek();
    this.set({ ...state, options: mergeOptions(state.options, patch) });
    this.render();
  }

  resetAppearance(): void {
    this.recordAnchor();
    this.set({ ...this.state.peek(), options: resetOptions() });
    this.render();
  }

  togglePanel(panel: Exclude<Panel, null>): void {
    this.recordAnchor();
    this.panel.value = this.panel.peek() === panel ? null : panel;
  }

  closePanel(): void {
    if (this.panel.peek() === null) return;
    this.recordAnchor();
    this.panel.value = null;
  }

  setFocusMode(on: boolean): void {
    this.recordAnchor();
    this.focusMode.value = on;
    this.inputs.onFocusMode?.(on);
  }

  /** "Retry save". */
  retrySave(): Promise<void> {
    return this.loop.run().catch(() => undefined);
  }

  /** "Discard unsaved changes": adopt the stored state (or the book's default) and its base. */
  async discardChanges(): Promise<void> {
    const stored = await this.loop.discard(this.inputs.readStored);
    const document = this.book.peek();
    let next = stored ? structuredClone(stored) : stateFromDetails(this.inputs.book);
    if (!stored && document) next = { ...next, total: document.sections.length, section: 1 };
    if (document) next = withTotal(next, document.sections.length);
    this.state.value = next;
    if (!this.closed) this.render();
  }

  /** Runs the save loop to completion. */
  flush(): Promise<void> {
    return this.loop.run();
  }

  /** Paged text layout is on show. */
  get paged(): boolean {
    return this.surface instanceof TextSurface && this.surface.isPaged;
  }

  /** Arrow keys and swipes run backwards: the comic's chosen direction, or right-to-left text. */
  get reversed(): boolean {
    if (this.mode.peek() === 'comic') return this.options.peek().direction === 'rtl';
    return this.surface instanceof TextSurface && this.surface.rtl;
  }

  /** Whether something is selected in the page (a swipe then selects rather than turns). */
  hasSelection(): boolean {
    const selection = this.doc.getSelection();
    return !!selection && !selection.isCollapsed && selection.toString().trim() !== '';
  }

  showNotice(message: string): void {
    this.notice.value = message;
  }

  focusSurface(): void {
    this.surface?.focus();
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.recordAnchor();
    this.loop.stopTimer();
    this.work.close();
    this.surface?.destroy();
    this.surface = null;
    // Releases the document, its pages and the worker.
    void this.pdfTask?.destroy();
    this.pdfTask = null;
    if (this.focusMode.peek()) this.setFocusMode(false);
  }

  get unsavedWork() {
    return this.work.entry;
  }
}
