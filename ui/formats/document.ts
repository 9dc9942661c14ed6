import { fail, MSG } from './errors';

export interface BookSection {
  title: string;
  /** Sanitised markup. */
  html: string;
  /** Plain text of `html`; reading positions count characters in it. */
  text: string;
  /** Source file inside an archive. */
  path?: string;
}

export interface TocEntry {
  label: string;
  /** 1-based section number. */
  section: number;
  depth: number;
  anchor?: string;
}

export interface BookDocument {
  format: string;
  title?: string;
  author?: string;
  language?: string;
  layout?: 'images';
  sections: BookSection[];
  toc: TocEntry[];
  /**
   * The book's cover as a data URL of a sniffed PNG, JPEG, GIF or WebP image:
   * a comic's first page, a Kindle book's cover record. Absent when the book
   * has none.
   */
  cover?: string;
}

export const MAX_SECTIONS = 2000;
export const MAX_BOOK_MARKUP = 33_554_432;

const LANGUAGE = /^[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*$/;

export function validLanguage(tag: string | undefined): string | undefined {
  const trimmed = tag?.trim();
  return trimmed && LANGUAGE.test(trimmed) ? trimmed : undefined;
}

/**
 * Collects sections while enforcing the per-book limits as they grow, so a
 * hostile book is refused before it has been converted in full.
 */
export class SectionList {
  readonly sections: BookSection[] = [];
  private markup = 0;

  /** `limited` false: archives decoded elsewhere, which bound their own size. */
  constructor(private readonly limited = true) {}

  add(section: BookSection): void {
    if (!this.limited) {
      this.sections.push(section);
      return;
    }
    if (this.sections.length >= MAX_SECTIONS) fail(MSG.bookLimit);
    this.markup += section.html.length;
    if (this.markup > MAX_BOOK_MARKUP) fail(MSG.bookLimit);
    this.sections.push(section);
  }
}

function clean(value: string | undefined): string | undefined {
  const trimmed = value?.trim();
  return trimmed ? trimmed : undefined;
}

/** Applies the book limits and default contents, dropping blank metadata. */
export function finishDocument(doc: BookDocument, limits = true): BookDocument {
  if (limits) {
    const list = new SectionList();
    for (const section of doc.sections) list.add(section);
  }
  const toc = doc.toc.length
    ? doc.toc
    : doc.sections.map((s, i) => ({ label: s.title, section: i + 1, depth: 0 }));
  const out: BookDocument = { format: doc.format, sections: doc.sections, toc };
  const title = clean(doc.title);
  const author = clean(doc.author);
  const language = validLanguage(doc.language);
  if (title) out.title = title;
  if (author) out.author = author;
  if (language) out.language = language;
  if (doc.layout) out.layout = doc.layout;
  if (doc.cover) out.cover = doc.cover;
  return out;
}
