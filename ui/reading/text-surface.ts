// Text mode's surface: one section's converted markup in a reading column,
// laid out as a vertical scroll or as pages (CSS columns one reading width
// wide). A plain DOM module: the view component mounts it once and drives it.

import type { BookSection } from '../formats';
import { anchorPlace, anchorRect, computeAnchor, elementById, picturesAbove, type Box } from './anchor';
import { fontStack, type EffectiveOptions } from './options';
import { paintMarks, type PaintRange } from './paint';
import './reading.css';

export interface TextSurfaceEvents {
  /** The reader scrolled (not a restore, not a resize). */
  onScroll(): void;
  /** The surface changed size; the view re-renders after 80 ms of quiet. */
  onResize(): void;
  /** A click on an in-book link. */
  onLink(section: number, anchor: string): void;
}

export interface BookLinkTarget {
  section: number;
  anchor: string;
}

/**
 * Builds nodes from a section's markup. The markup is the converter's
 * sanitiser output (an allow-list rebuild: no scripts, handlers, styles or
 * outside URLs), parsed into an inert document and adopted here.
 */
export function sectionFragment(doc: Document, html: string): DocumentFragment {
  const parsed = new DOMParser().parseFromString(`<!doctype html><body>${html}`, 'text/html');
  const fragment = doc.createDocumentFragment();
  for (const node of Array.from(parsed.body.childNodes)) fragment.appendChild(doc.adoptNode(node));
  return fragment;
}

export function readLink(el: Element): BookLinkTarget | null {
  try {
    const value: unknown = JSON.parse(el.getAttribute('data-book-link') ?? '');
    if (typeof value !== 'object' || value === null) return null;
    const { section, anchor } = value as Record<string, unknown>;
    if (!Number.isInteger(section) || typeof anchor !== 'string') return null;
    return { section: section as number, anchor };
  } catch {
    return null;
  }
}

const RESIZE_QUIET_MS = 80;
const LABEL = 'Book text';

export class TextSurface {
  readonly root: HTMLElement;
  private readonly column: HTMLElement;
  private readonly pager: HTMLElement;
  readonly content: HTMLElement;
  private paged = false;
  private shown: BookSection | null = null;
  private padding = 32;
  private restoring = 0;
  private size = { width: 0, height: 0 };
  private resizeTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly observer: ResizeObserver | null;

  constructor(
    private readonly doc: Document,
    private readonly events: TextSurfaceEvents,
  ) {
    this.root = doc.createElement('div');
    this.root.className = 'kavra-reading-surface';
    this.root.tabIndex = 0;
    this.root.setAttribute('role', 'document');
    this.root.setAttribute('aria-label', LABEL);
    this.column = doc.createElement('div');
    this.column.className = 'kavra-reading-column';
    this.pager = doc.createElement('div');
    this.pager.className = 'kavra-reading-pager';
    this.content = doc.createElement('div');
    this.content.className = 'kavra-reading-text';
    // The pager carries the direction so that right-to-left books also flow
    // their columns from the right.
    this.pager.dir = 'auto';
    this.pager.appendChild(this.content);
    this.column.appendChild(this.pager);
    this.root.appendChild(this.column);

    this.root.addEventListener('scroll', this.scrolled, { passive: true });
    this.pager.addEventListener('scroll', this.scrolled, { passive: true });
    this.content.addEventListener('click', this.clicked);
    const View = doc.defaultView;
    this.observer = View && 'ResizeObserver' in View ? new View.ResizeObserver(this.resized) : null;
  }

  mount(parent: Element): void {
    parent.appendChild(this.root);
    this.size = this.measureSize();
    this.observer?.observe(this.root);
  }

  destroy(): void {
    this.observer?.disconnect();
    if (this.resizeTimer !== null) clearTimeout(this.resizeTimer);
    this.root.removeEventListener('scroll', this.scrolled);
    this.pager.removeEventListener('scroll', this.scrolled);
    this.content.removeEventListener('click', this.clicked);
    this.root.remove();
  }

  private measureSize() {
    return { width: this.root.clientWidth, height: this.root.clientHeight };
  }

  private readonly scrolled = () => {
    if (this.restoring > 0) return;
    const now = this.measureSize();
    // A resize that clamps the scroll offset fires scroll before any resize
    // notice; that is not the reader moving.
    if (now.width !== this.size.width || now.height !== this.size.height) {
      this.resized();
      return;
    }
    this.events.onScroll();
  };

  private readonly resized = () => {
    const now = this.measureSize();
    if (now.width === this.size.width && now.height === this.size.height) return;
    // One quiet period per burst of notices: tracking resumes when it ends.
    if (this.resizeTimer !== null) clearTimeout(this.resizeTimer);
    else this.restoring++;
    this.resizeTimer = setTimeout(() => {
      this.resizeTimer = null;
      this.restoring--;
      this.size = this.measureSize();
      this.events.onResize();
    }, RESIZE_QUIET_MS);
  };

  private readonly clicked = (event: MouseEvent) => {
    const target = event.target instanceof Element ? event.target.closest('[data-book-link]') : null;
    if (!target || !this.content.contains(target)) return;
    event.preventDefault();
    const link = readLink(target);
    if (link) this.events.onLink(link.section, link.anchor);
  };

  /** Applies every appearance option through custom properties and classes. */
  applyOptions(options: EffectiveOptions, colours: { paper: string; ink: string }, language?: string): void {
    const s = this.root.style;
    s.setProperty('--reading-font', fontStack(options.font));
    s.setProperty('--reading-size', `${options.size}px`);
    s.setProperty('--reading-line', String(options.lineHeight));
    s.setProperty('--reading-weight', String(options.weight));
    s.setProperty('--reading-letter', `${options.letterSpacing}em`);
    s.setProperty('--reading-word', `${options.wordSpacing}em`);
    s.setProperty('--reading-paragraph', `${options.paragraphSpacing}em`);
    s.setProperty('--reading-indent', `${options.indent}em`);
    s.setProperty('--reading-width', `${options.width}px`);
    s.setProperty('--reading-margin', `${options.margin}px`);
    s.setProperty('--reading-padding', `${options.padding}px`);
    s.setProperty('--reading-brightness', `${options.imageBrightness}%`);
    s.setProperty('--reading-paper', colours.paper);
    s.setProperty('--reading-ink', colours.ink);
    this.root.classList.toggle('kavra-reading-justify', options.align === 'justify');
    this.root.classList.toggle('kavra-reading-hyphenate', options.hyphenate);
    this.padding = options.padding;
    this.paged = options.layout === 'pages';
    this.root.classList.toggle('kavra-reading-paged', this.paged);
    if (language) this.content.lang = language;
    else this.content.removeAttribute('lang');
    this.fitPages();
  }

  /** Paged layout needs a definite height for its columns. */
  private fitPages(): void {
    const height = Math.max(120, this.root.clientHeight - 2 * this.padding);
    this.root.style.setProperty('--reading-pages-height', `${height}px`);
  }

  showSection(section: BookSection, language?: string): void {
    this.content.replaceChildren(sectionFragment(this.doc, section.html));
    this.shown = section;
    if (language) this.content.lang = language;
  }

  /**
   * Renders a section with its appearance and restores a place in it: the
   * offset first, then (when known) the anchor, which is what survives a
   * change of font, width or layout.
   */
  present(view: {
    section: BookSection;
    options: EffectiveOptions;
    colours: { paper: string; ink: string };
    language?: string;
    offset: number;
    anchor?: number;
    /** Highlights and the search hit to paint into the section. */
    marks?: readonly PaintRange[];
  }): void {
    this.beginRender();
    const fresh = this.shown !== view.section;
    // A new section goes in after its appearance: the options measure the
    // surface, and done the other way round the engine would lay out and
    // style the whole section twice (a long one costs hundreds of ms each).
    if (fresh) this.content.replaceChildren();
    this.applyOptions(view.options, view.colours, view.language);
    if (fresh) this.showSection(view.section, view.language);
    // Marks are inline and unstyled in size, so painting them first leaves
    // every line where the place below will look for it.
    if (view.marks) this.paint(view.marks);
    this.setOffset(view.offset);
    if (view.anchor !== undefined) this.restoreAnchor(view.anchor);
  }

  get isPaged(): boolean {
    return this.paged;
  }

  get rtl(): boolean {
    const view = this.doc.defaultView;
    return view ? view.getComputedStyle(this.pager).direction === 'rtl' : false;
  }

  /** Width of one page step: a column and the gap after it. */
  private step(): number {
    return this.pager.clientWidth + this.gap();
  }

  pageCount(): number {
    if (!this.paged) return 1;
    const step = this.step();
    return step > 0 ? Math.max(1, Math.round((this.pager.scrollWidth + this.gap()) / step)) : 1;
  }

  private gap(): number {
    return parseFloat(this.doc.defaultView?.getComputedStyle(this.pager).columnGap ?? '0') || 0;
  }

  /** The 0-based column on show in paged layout. */
  pageIndex(): number {
    if (!this.paged) return 0;
    const step = this.step();
    return step > 0 ? Math.min(this.pageCount() - 1, Math.round(Math.abs(this.pager.scrollLeft) / step)) : 0;
  }

  /** Shows a column; right-to-left text counts its columns leftwards (negative scroll). */
  goToPage(index: number): void {
    const clamped = Math.max(0, Math.min(this.pageCount() - 1, index));
    const left = clamped * this.step();
    this.quietly(() => {
      this.pager.scrollLeft = this.rtl ? -left : left;
    });
  }

  /** The relative position inside the section, 0..1. */
  measureOffset(): number {
    if (this.paged) {
      const pages = this.pageCount();
      return pages > 1 ? this.pageIndex() / (pages - 1) : 0;
    }
    const range = this.root.scrollHeight - this.root.clientHeight;
    return range > 0 ? Math.min(1, Math.max(0, this.root.scrollTop / range)) : 0;
  }

  setOffset(offset: number): void {
    if (this.paged) {
      this.goToPage(Math.round(offset * (this.pageCount() - 1)));
      return;
    }
    const range = this.root.scrollHeight - this.root.clientHeight;
    this.quietly(() => {
      this.root.scrollTop = Math.max(0, range) * offset;
    });
  }

  /** The reading area: inside the vertical margins, within the column. */
  visibleBox(): Box {
    const surface = this.root.getBoundingClientRect();
    const pager = this.pager.getBoundingClientRect();
    return {
      top: surface.top + this.padding,
      bottom: surface.bottom - this.padding,
      left: Math.max(surface.left, pager.left),
      right: Math.min(surface.right, pager.right),
    };
  }

  anchor(): number | undefined {
    return computeAnchor({ content: this.content, box: this.visibleBox(), paged: this.paged, rtl: this.rtl });
  }

  /** Brings a point of the text to the top of the reading area (paged: to its column). */
  private reveal(rect: DOMRect): void {
    if (this.paged) {
      const pager = this.pager.getBoundingClientRect();
      const step = this.step();
      const scrolled = Math.abs(this.pager.scrollLeft);
      const from = this.rtl ? pager.right - rect.right : rect.left - pager.left;
      this.goToPage(Math.floor((from + scrolled + 1) / step));
      return;
    }
    const top = this.visibleBox().top;
    this.quietly(() => {
      this.root.scrollTop += rect.top - top;
    });
  }

  /**
   * Brings the character at `anchor` to the top of the reading area (paged:
   * its column). In scroll layout, pictures right above it come along while
   * they fit with it in the reading area: a chapter that opens with an
   * illustration stays on show from its start rather than losing the picture.
   */
  restoreAnchor(anchor: number): void {
    const place = anchorPlace(this.content, anchor);
    if (!place) return;
    if (!this.paged) {
      const box = this.visibleBox();
      const pictures = picturesAbove(this.content, place);
      if (pictures !== null && place.rect.bottom - pictures <= box.bottom - box.top) {
        this.quietly(() => {
          this.root.scrollTop += pictures - box.top;
        });
        return;
      }
    }
    this.reveal(place.rect);
  }

  /** Paints marks into the section on show, replacing the earlier ones. */
  paint(marks: readonly PaintRange[]): void {
    paintMarks(this.content, marks);
  }

  /** The element whose text a selection must lie in for a highlight. */
  get textContainer(): Element {
    return this.content;
  }

  /**
   * Brings the character at `index` into view: in the middle of the reading
   * area in scroll layout, on its column in paged layout.
   */
  revealInMiddle(index: number): void {
    const rect = anchorRect(this.content, index);
    if (!rect) return;
    if (this.paged) {
      this.reveal(rect);
      return;
    }
    const box = this.visibleBox();
    const middle = (box.top + box.bottom) / 2;
    this.quietly(() => {
      this.root.scrollTop += rect.top + rect.height / 2 - middle;
    });
  }

  /** Scrolls the element converted from `id` to the top (paged: its column); false when absent. */
  revealElement(id: string): boolean {
    const el = elementById(this.content, id);
    if (!el) return false;
    this.reveal(el.getBoundingClientRect());
    return true;
  }

  /** Runs a programmatic scroll without reporting it as the reader's move. */
  private quietly(run: () => void): void {
    this.restoring++;
    run();
    // Scroll events for this change arrive before the next frame.
    requestAnimationFrame(() => requestAnimationFrame(() => this.restoring--));
  }

  /** Marks the start of a re-render; the size it renders for is the one tracked. */
  beginRender(): void {
    this.size = this.measureSize();
  }

  focus(): void {
    this.root.focus({ preventScroll: true });
  }
}
