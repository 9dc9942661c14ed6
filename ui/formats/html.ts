import type { BookDocument } from './document';
import { fragmentOf } from './paths';
import { parseChapter, sanitizeParsed } from './sanitize';
import { acceptDataUrl } from './sniff';

/** The first heading or title of a parsed page, trimmed; empty when it has none. */
export function headingOf(doc: Document): string {
  return (doc.querySelector('h1, h2, title')?.textContent ?? '').trim();
}

/** A stand-alone web page: one section, only inline images, only in-page links. */
export function convertHtml(text: string): BookDocument {
  const doc = parseChapter(text);
  const title = headingOf(doc);
  const { html, text: plain } = sanitizeParsed(doc, {
    image: (source) => (source.startsWith('data:') ? acceptDataUrl(source) : undefined),
    link: (target) => (target.startsWith('#') ? { section: 1, anchor: fragmentOf(target) } : undefined),
  });
  return {
    format: 'HTML',
    title: title || undefined,
    sections: [{ title: title || 'Book', html, text: plain }],
    toc: [],
  };
}
