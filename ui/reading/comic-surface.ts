// Comic mode's surface: one page image, fitted whole or to the width (or a
// zoom percentage of it), dimmed by the page brightness, in the reading
// direction the reader chose.

import type { BookSection } from '../formats';
import type { EffectiveOptions } from './options';
import { sectionFragment } from './text-surface';
import './reading.css';

const LABEL = 'Comic page';

export class ComicSurface {
  readonly root: HTMLElement;
  private shown: BookSection | null = null;
  private restoring = 0;

  constructor(
    private readonly doc: Document,
    private readonly onScroll: () => void,
  ) {
    this.root = doc.createElement('div');
    this.root.className = 'kavra-comic-surface';
    this.root.tabIndex = 0;
    this.root.setAttribute('role', 'document');
    this.root.setAttribute('aria-label', LABEL);
    this.root.addEventListener('scroll', this.scrolled, { passive: true });
  }

  private readonly scrolled = () => {
    if (this.restoring === 0) this.onScroll();
  };

  mount(parent: Element): void {
    parent.appendChild(this.root);
  }

  destroy(): void {
    this.root.removeEventListener('scroll', this.scrolled);
    this.root.remove();
  }

  present(view: {
    section: BookSection;
    options: EffectiveOptions;
    colours: { paper: string };
    offset: number;
  }): void {
    const { options } = view;
    const turned = this.shown !== view.section;
    if (turned) {
      this.root.replaceChildren(sectionFragment(this.doc, view.section.html));
      this.shown = view.section;
    }
    const fitWidth = options.comicFit === 'width' || options.zoom > 0;
    this.root.classList.toggle('kavra-comic-fit-page', !fitWidth);
    this.root.classList.toggle('kavra-comic-fit-width', fitWidth);
    this.root.style.setProperty('--comic-width', `${options.zoom > 0 ? options.zoom : 100}%`);
    this.root.style.setProperty('--reading-brightness', `${options.imageBrightness}%`);
    this.root.style.setProperty('--reading-paper', view.colours.paper);
    this.root.dir = options.direction;
    this.restoring++;
    if (turned) this.root.scrollLeft = 0;
    const range = this.root.scrollHeight - this.root.clientHeight;
    this.root.scrollTop = Math.max(0, range) * view.offset;
    requestAnimationFrame(() => requestAnimationFrame(() => this.restoring--));
  }

  measureOffset(): number {
    const range = this.root.scrollHeight - this.root.clientHeight;
    return range > 0 ? Math.min(1, Math.max(0, this.root.scrollTop / range)) : 0;
  }

  focus(): void {
    this.root.focus({ preventScroll: true });
  }
}
