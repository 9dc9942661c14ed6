// One reading view without its chrome: the working state, the opened book,
// navigation, appearance changes, autosave and the unsaved-work entry. The
// view component reads its signals and hands it the element to draw in.

import { batch, computed, effect, signal, untracked, type Signal } from '@preact/signals';
import type { ReadingMark, ReadingState, Rec } from '../records';
import { convertBook, previewSection, type BookDocument, type BookSection } from '../formats';
import { extensionOf } from '../formats/book-files';
import { saveFile, type SaveOutcome } from '../kit/download';
import type { PDFDocumentLoadingTask } from '../formats/pdf';
import { annotationsFile, EXPORT_TEXTS, type ExportFormat } from './annotations-export';
import { ComicSurface } from './comic-surface';
import { PDF_SEARCH_PAGES, foldText, type Folded, type SearchHit, type SearchSource } from './find';
import { READING_SHORTCUTS } from './shortcuts';
import { MARK_MESSAGES, addHighlight, addPlace, removeMark, setNote, type MarkOutcome } from './marks';
import { PageTexts, streamedPageText } from './page-texts';
import { SEARCH_MARK_ID, type PaintRange } from './paint';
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
import { SearchSession } from './search-session';
import { pickPassage } from './selection';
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

/** An entry of the menu for book text, as the workspace's menus show it. */
export interface ReaderMenuItem {
  label: string;
  keyHint?: string;
  /** A reason makes the entry disabled and is its tooltip. */
  disabled?: string;
  run: () => void;
}

/** Copies the selection as the engine would; the clipboard API when the engine declines. */
function copySelection(doc: Document, text: string): void {
  let copied = false;
  try {
    copied = doc.execCommand('copy');
  } catch {
    copied = false;
  }
  if (!copied) void doc.defaultView?.navigator.clipboard?.writeText(text).catch(() => undefined);
}

/** How long a message about the last action stays over the page. */
const FLASH_MS = 6000;

export type Panel = 'contents' | 'appearance' | 'find' | 'marks' | null;

export class ReadingController {
  readonly state: Signal<ReadingState>;
  readonly book = signal<BookDocument | null>(null);
  readonly loading = signal(true);
  /**
   * While a long text is still being converted: the section it opens at,
   * converted ahead. It is shown and read like the book's own section, at
   * the one working place; only moves to other sections wait for the book.
   */
  readonly preview = signal<BookSection | null>(null);
  /** Text is on show: the book, or the section shown while it converts. */
  readonly showing = computed(() => this.book.value !== null || this.preview.value !== null);
  readonly alert = signal('');
  readonly notice = signal('');
  readonly panel = signal<Panel>(null);
  readonly focusMode = signal(false);
  readonly returns = signal<ReturnPlace[]>([]);
  readonly paging = signal({ page: 1, pages: 1 });
  readonly goToError = signal('');
  /** A mark rule's refusal, shown in the reader until the next change. */
  readonly refusal = signal('');
  /** The search result the reader chose, painted amber. */
  readonly searchHit = signal<SearchHit | null>(null);
  /** Asks the find panel to take the keyboard (Ctrl/⌘ F while it is open). */
  readonly findFocus = signal(0);
  readonly search: SearchSession;
  /** An export of the annotations is running. */
  readonly exporting = signal(false);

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
  /** The section count is known and a first opening's save is asked for. */
  private placeSettled = false;
  /** The section number of `preview`. */
  private previewNumber = 0;
  /** Settles when the opening has ended, in the book or in its failure. */
  private opened: Promise<void> = Promise.resolve();
  /** The first visible character as last seen on screen; a resize restores it. */
  private seenAnchor: number | undefined;
  private pageTexts: PageTexts | null = null;
  /** Stops reading PDF page texts ahead of a search. */
  private stopPageReading: (() => void) | null = null;
  private readonly stopFindWatch: () => void;
  private readonly foldedSections = new WeakMap<BookSection, Folded>();
  /** A search hit on a PDF page still being drawn: shown once the draw is done. */
  private revealHit = false;
  private flashTimer: ReturnType<typeof setTimeout> | null = null;
  private pressedSelection: Range | null = null;
  /** The search hit the view was last brought to, until the reader scrolls away. */
  private centreOn: number | null = null;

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
    this.search = new SearchSession(() => this.searchSource());
    this.stopFindWatch = effect(() => {
      const finding = this.panel.value === 'find' && this.mode.value === 'pdf';
      untracked(() => this.readPagesWhileFinding(finding));
    });
  }

  get title(): string {
    return this.inputs.book.title ?? '';
  }

  /** Converts the book; a failure shows in the alert line and leaves the tab usable. */
  open(): Promise<void> {
    this.opened = this.openBook();
    return this.opened;
  }

  private async openBook(): Promise<void> {
    const { file } = this.inputs;
    const convert = this.inputs.convert ?? convertBook;
    try {
      let document: BookDocument;
      if (file && extensionOf(file.name) === 'pdf') {
        const opened = await loadPdf(file.bytes, (task) => (this.pdfTask = task));
        this.pdf.value = opened;
        document = pdfBook(opened.document.numPages);
      } else {
        const bytes = file ? file.bytes : new TextEncoder().encode(this.inputs.body || ' ');
        const extension = file ? extensionOf(file.name) : 'txt';
        await this.showPreview(bytes, extension);
        document = await convert(bytes, extension);
      }
      if (this.closed) return;
      this.ready(document);
    } catch (error) {
      if (this.closed) return;
      batch(() => {
        this.loading.value = false;
        this.preview.value = null;
        this.alert.value = errorText(error);
      });
    }
  }

  /**
   * The place is settled once text shows: the section count, and a first
   * opening's save of where it starts. Both happen once, whether the text on
   * show is the section converted ahead or the whole book.
   */
  private settlePlace(total: number): void {
    const before = this.state.peek();
    const next = withTotal(before, total);
    // The same place again is not a change: the view keeps what it shows.
    if (JSON.stringify(next) !== JSON.stringify(before)) this.state.value = next;
    if (this.placeSettled) return;
    this.placeSettled = true;
    // A first opening stores its starting place at once.
    if (!this.inputs.stored) this.loop.changed();
  }

  /**
   * The whole book takes over from the section shown meanwhile. Whatever the
   * reader did in the meantime is the working state already; the section on
   * show stays as it is (same nodes, scroll, selection) when the book holds
   * that very section, and is otherwise drawn again at the text it showed.
   */
  private ready(document: BookDocument): void {
    const previewed = this.preview.peek();
    batch(() => {
      this.book.value = document;
      this.settlePlace(document.sections.length);
      this.loading.value = false;
      this.preview.value = null;
    });
    const surface = this.surface;
    const section = document.sections[this.state.peek().section - 1];
    if (previewed && surface instanceof TextSurface && section && surface.shows(section)) {
      this.updatePaging();
      this.noteSeenAnchor();
    } else if (previewed && surface instanceof TextSurface) {
      this.noteSeenAnchor();
      this.render(this.seenAnchor);
    } else this.render();
    if (this.pendingJump) this.jumpTo(this.pendingJump);
  }

  /**
   * A long plain-text or Markdown book shows the section it opens at as soon
   * as that one is converted, and is converted in full after the frame that
   * paints it: the reader sees text while the rest is still being read.
   */
  private async showPreview(bytes: Uint8Array, extension: string): Promise<void> {
    const wanted = this.state.peek().section;
    const preview = previewSection(bytes, extension, wanted);
    if (!preview || this.closed) return;
    batch(() => {
      // A place past the end is in the last section, which is the one converted.
      this.settlePlace(preview.total);
      this.previewNumber = preview.number;
      this.preview.value = preview.section;
    });
    // The view adds the surface on this change, before the next frame paints it.
    await new Promise<void>((resolve) => {
      const view = this.doc.defaultView;
      if (!view) return resolve();
      // A window out of sight paints no frames; the conversion goes on regardless.
      const late = view.setTimeout(resolve, 250);
      view.requestAnimationFrame(() =>
        view.setTimeout(() => {
          view.clearTimeout(late);
          resolve();
        }, 0),
      );
    });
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
    if (!this.element || !this.showing.peek()) return null;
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
        onTextLayer: (layer) => this.paintPdfLayer(layer),
        onDrawn: () => this.pdfDrawn(),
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
        onResize: () => this.resized(),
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
    const preview = this.preview.peek();
    if (!surface || (!document && !preview)) return;
    const state = this.state.peek();
    // While the book converts, the section converted ahead is the one the place is in.
    const section = document
      ? document.sections[state.section - 1]
      : state.section === this.previewNumber
        ? preview
        : null;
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
        language: document?.language,
        offset: state.offset,
        anchor: anchor ?? state.anchor,
        marks: this.paintRanges(),
      });
      this.seenAnchor = anchor ?? state.anchor;
      if (this.seenAnchor === undefined) this.noteSeenAnchor();
    } else {
      surface.present({ section, options, colours: this.colours(), offset: state.offset });
    }
    this.updatePaging();
  }

  /** Highlights of the section on show, and the search hit when it lies there. */
  paintRanges(): PaintRange[] {
    const { section, marks } = this.state.peek();
    const ranges: PaintRange[] = [];
    for (const mark of marks) {
      if (mark.kind !== 'highlight' || mark.section !== section) continue;
      if (mark.start === undefined || mark.end === undefined) continue;
      ranges.push({ start: mark.start, end: mark.end, kind: 'highlight', id: mark.id });
    }
    const hit = this.searchHit.peek();
    if (hit && hit.section === section)
      ranges.push({ start: hit.start, end: hit.end, kind: 'search', id: SEARCH_MARK_ID });
    return ranges;
  }

  /** Paints again without re-rendering (a mark was made or removed, the hit changed). */
  private repaint(): void {
    const surface = this.surface;
    if (surface instanceof TextSurface || surface instanceof PdfSurface) surface.paint(this.paintRanges());
  }

  private paintPdfLayer(layer: HTMLElement): void {
    if (this.surface instanceof PdfSurface && this.surface.textContainer === layer)
      this.surface.paint(this.paintRanges());
  }

  private pdfDrawn(): void {
    if (!this.revealHit) return;
    this.revealHit = false;
    this.settleOnHit();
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

  /**
   * The text surface changed size: the same first character stays on top,
   * unless the reader was just taken to a search hit, which stays in the middle.
   */
  private resized(): void {
    this.render(this.seenAnchor);
    if (this.centreOn !== null && this.surface instanceof TextSurface) this.settleOnHit();
  }

  /** Position tracking after the reader scrolled. */
  private tracked(): void {
    if (!this.showing.peek() || this.drawing.peek() || this.closed || !this.surface) return;
    // The reader moved on from the hit they were taken to.
    this.centreOn = null;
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
      this.refusal.value = '';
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
    // Other sections are there once the whole book is.
    if (state.section >= state.total || !this.book.peek()) return;
    this.showSection(state.section + 1, 0);
  }

  previous(): void {
    const s = this.surface;
    if (s instanceof TextSurface && s.isPaged && s.pageIndex() > 0) {
      this.turnColumn(s, s.pageIndex() - 1);
      return;
    }
    const state = this.state.peek();
    if (state.section <= 1 || !this.book.peek()) return;
    const paged = s instanceof TextSurface && s.isPaged;
    this.showSection(state.section - 1, paged ? 1 : 0);
  }

  private turnColumn(surface: TextSurface, index: number): void {
    this.centreOn = null;
    surface.goToPage(index);
    const { anchor: _dropped, ...rest } = this.state.peek();
    this.set({ ...rest, offset: surface.measureOffset() });
    this.updatePaging();
    this.noteSeenAnchor();
  }

  private showSection(section: number, offset: number): void {
    this.centreOn = null;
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
    this.centreOn = null;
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
    this.searchHit.value = null;
    this.centreOn = null;
    this.revealHit = false;
    const next: ReadingState = { ...this.state.peek(), section: place.section, offset: place.offset };
    delete next.anchor;
    if (place.anchor !== undefined) next.anchor = place.anchor;
    this.set(next);
    this.render();
    this.showNotice(MESSAGES.returned);
  }

  finish(): void {
    const { anchor: _dropped, ...rest } = this.state.peek();
    this.set({ ...rest, offset: 1 });
    this.render();
    this.showNotice(MESSAGES.finished);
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
    // The section shown while the book converts holds the place: the stored one may be elsewhere.
    if (this.preview.peek()) await this.opened;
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

  /** Shows a message over the page for a few seconds (or until the next change). */
  private flash(kind: 'notice' | 'refusal', message: string): void {
    batch(() => {
      this.notice.value = kind === 'notice' ? message : '';
      this.refusal.value = kind === 'refusal' ? message : '';
    });
    if (this.flashTimer !== null) clearTimeout(this.flashTimer);
    this.flashTimer = setTimeout(() => {
      this.flashTimer = null;
      batch(() => {
        this.notice.value = '';
        this.refusal.value = '';
      });
    }, FLASH_MS);
  }

  showNotice(message: string): void {
    this.flash('notice', message);
  }

  private refuse(message: string): void {
    this.flash('refusal', message);
  }

  /** Applies a mark rule's outcome: the new state and its message, or the refusal. */
  private applyMark(outcome: MarkOutcome): boolean {
    if (!outcome.ok) {
      this.refuse(outcome.message);
      return false;
    }
    this.set(outcome.state);
    this.repaint();
    this.showNotice(outcome.message);
    return true;
  }

  /**
   * The actions of the menu for book text: Copy while text is selected,
   * "Highlight selection" (text and PDF) and "Save place". The selection is
   * taken now and put back when an action runs, as the menu takes the focus.
   */
  textMenu(): ReaderMenuItem[] {
    const selection = this.doc.getSelection();
    const live =
      selection && selection.rangeCount > 0 && !selection.isCollapsed
        ? selection.getRangeAt(0).cloneRange()
        : null;
    const range = live ?? this.pressedSelection;
    this.pressedSelection = null;
    const restore = () => {
      if (!range || !selection) return;
      selection.removeAllRanges();
      selection.addRange(range);
    };
    const items: ReaderMenuItem[] = [];
    if (range) {
      items.push({
        label: 'Copy',
        keyHint: 'mod+c',
        run: () => {
          restore();
          copySelection(this.doc, range.toString());
        },
      });
    }
    if (this.mode.peek() !== 'comic') {
      items.push({
        label: 'Highlight selection',
        keyHint: READING_SHORTCUTS.highlight,
        ...(range ? {} : { disabled: MARK_MESSAGES.noSelection }),
        run: () => {
          restore();
          this.highlightSelection();
        },
      });
    }
    items.push({ label: 'Save place', keyHint: READING_SHORTCUTS.savePlace, run: () => this.savePlace() });
    return items;
  }

  /**
   * Notes the selection as a secondary button goes down on the page: the
   * engine may drop the selection before the menu is asked for.
   */
  notePressedSelection(): void {
    const selection = this.doc.getSelection();
    this.pressedSelection =
      selection && selection.rangeCount > 0 && !selection.isCollapsed
        ? selection.getRangeAt(0).cloneRange()
        : null;
  }

  /** "Save place" at the place on show. */
  savePlace(): void {
    const document = this.book.peek();
    if (this.loading.peek() || !document) return;
    this.recordAnchor();
    const outcome = addPlace(this.state.peek(), this.mode.peek(), document.toc);
    if (!outcome.ok && outcome.duplicate) this.openPanel('marks');
    this.applyMark(outcome);
  }

  /** "Highlight selection": the passage selected in the book's text or the PDF text layer. */
  highlightSelection(): void {
    if (this.loading.peek() || !this.book.peek()) return;
    if (this.mode.peek() === 'comic') {
      this.refuse(MARK_MESSAGES.comicHighlight);
      return;
    }
    const surface = this.surface;
    const container =
      surface instanceof TextSurface || surface instanceof PdfSurface ? surface.textContainer : null;
    const selection = this.doc.getSelection();
    const picked = pickPassage(selection, container);
    if (!picked.ok) {
      this.refuse(picked.message);
      return;
    }
    this.recordAnchor();
    const outcome = addHighlight(this.state.peek(), this.mode.peek(), picked.passage);
    // The painted passage takes the selection's place.
    if (outcome.ok) selection?.removeAllRanges();
    this.applyMark(outcome);
  }

  removeMark(id: string): void {
    this.set(removeMark(this.state.peek(), id));
    this.repaint();
  }

  /** A note as typed; saved by the autosave like every other change. */
  setMarkNote(id: string, note: string): void {
    this.set(setNote(this.state.peek(), id, note));
  }

  /** Jumps to a saved place or highlight. */
  goToMark(mark: ReadingMark): void {
    const target: RequestedJump = { section: mark.section, offset: mark.offset };
    if (mark.anchor !== undefined && this.mode.peek() === 'text') target.anchor = mark.anchor;
    this.jumpTo(target);
  }

  /** Ctrl/⌘ F and the find button: the find panel, or why comics cannot be searched. */
  openFind(): void {
    if (this.mode.peek() === 'comic') {
      this.showNotice(MESSAGES.noComicSearch);
      return;
    }
    this.openPanel('find');
    this.findFocus.value = this.findFocus.peek() + 1;
  }

  openPanel(panel: Exclude<Panel, null>): void {
    if (this.panel.peek() === panel) return;
    this.recordAnchor();
    this.panel.value = panel;
  }

  /** The texts of the PDF's first 1,000 pages, kept for the life of the view. */
  private pdfPageTexts(): PageTexts | null {
    const pdf = this.pdf.peek();
    const document = this.book.peek();
    if (!pdf || !document || this.closed) return null;
    this.pageTexts ??= new PageTexts(
      async (n) => streamedPageText((await pdf.document.getPage(n)).streamTextContent()),
      Math.min(document.sections.length, PDF_SEARCH_PAGES),
    );
    return this.pageTexts;
  }

  /** While the find panel is open on a PDF, its pages are read ahead of the search. */
  private readPagesWhileFinding(finding: boolean): void {
    if (!finding) {
      this.stopPageReading?.();
      this.stopPageReading = null;
      return;
    }
    this.stopPageReading ??= this.pdfPageTexts()?.prefetch() ?? null;
  }

  /** Where the find panel reads texts: every section, or the first 1,000 PDF pages. */
  private searchSource(): SearchSource | null {
    const document = this.book.peek();
    if (!document || this.closed) return null;
    const mode = this.mode.peek();
    if (mode === 'comic') return null;
    const total = document.sections.length;
    if (mode === 'pdf') {
      const texts = this.pdfPageTexts();
      if (!texts) return null;
      const limit = Math.min(total, PDF_SEARCH_PAGES);
      return { total, limit, text: (n) => texts.text(n), folded: (n, text) => texts.folded(n, text) };
    }
    return {
      total,
      limit: total,
      text: (n) => document.sections[n - 1]?.text ?? '',
      folded: (n, text) => {
        const section = document.sections[n - 1];
        if (!section) return foldText(text);
        let folded = this.foldedSections.get(section);
        if (!folded) this.foldedSections.set(section, (folded = foldText(text)));
        return folded;
      },
    };
  }

  /** Choosing a search result: it becomes the hit, the view jumps to it and settles on it. */
  showSearchHit(hit: SearchHit): void {
    if (this.loading.peek() || !this.book.peek()) return;
    this.searchHit.value = { section: hit.section, start: hit.start, end: hit.end };
    this.revealHit = false;
    this.jumpTo({ section: hit.section, offset: 0 });
    if (this.surface instanceof PdfSurface) {
      // A page being drawn paints the hit when its text layer is ready.
      if (this.drawing.peek()) this.revealHit = true;
      else {
        this.repaint();
        this.settleOnHit();
      }
      return;
    }
    this.settleOnHit();
  }

  /** Brings the hit into the middle of the view and records the place reached. */
  private settleOnHit(): void {
    const hit = this.searchHit.peek();
    const surface = this.surface;
    if (!hit || hit.section !== this.state.peek().section) return;
    if (surface instanceof TextSurface) {
      surface.revealInMiddle(hit.start);
      this.centreOn = hit.start;
    } else if (surface instanceof PdfSurface) {
      if (!surface.revealSearchHit()) return;
    } else return;
    const { anchor: _dropped, ...rest } = this.state.peek();
    this.set({ ...rest, offset: surface.measureOffset() });
    this.updatePaging();
    this.noteSeenAnchor();
  }

  /** Runs the find panel's query. */
  runSearch(query: string): Promise<void> {
    return this.search.run(query);
  }

  /**
   * Exports the book's marks: the save loop completes first, then the file
   * goes through the download path, which tells how it ended. Rejects with
   * the failure's message.
   */
  async exportAnnotations(format: ExportFormat): Promise<{ name: string; outcome: SaveOutcome }> {
    this.exporting.value = true;
    try {
      await this.flush();
      const file = annotationsFile(
        format,
        { id: this.inputs.book.id, title: this.title, file: this.inputs.file?.name ?? null },
        this.state.peek().marks,
      );
      const outcome = await saveFile([file.text], file.name, file.type, this.doc);
      return { name: file.name, outcome };
    } catch (error) {
      throw new Error(error instanceof Error && error.message ? error.message : EXPORT_TEXTS.fallback);
    } finally {
      this.exporting.value = false;
    }
  }

  focusSurface(): void {
    this.surface?.focus();
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.recordAnchor();
    this.search.abandon();
    this.stopFindWatch();
    this.readPagesWhileFinding(false);
    if (this.flashTimer !== null) clearTimeout(this.flashTimer);
    this.pageTexts?.clear();
    this.pageTexts = null;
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
