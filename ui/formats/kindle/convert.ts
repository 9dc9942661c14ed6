// A decoded Kindle book into a book document: every chapter through the shared
// sanitiser, pictures only as sniffed data URLs, links and contents mapped from
// the parser's chapter ids to section numbers.
import type { BookDocument, BookSection, TocEntry } from '../document';
import { fail, MSG } from '../errors';
import { headingOf } from '../html';
import { pause } from '../markup';
import { parseChapter, sanitizeParsed, type Resolvers } from '../sanitize';
import { imageDataUrl } from '../sniff';
import type { KindleResult } from './types';

const MAX_MARKUP = 33_554_432;

export async function convertKindle(result: KindleResult): Promise<BookDocument> {
  const positions = new Map(result.sections.map((section, i) => [section.id, i + 1]));
  // A picture used on several pages is sniffed and encoded once.
  const pictures = new Map<string, string | undefined>();
  const resolvers: Resolvers = {
    image: (source) => {
      if (!pictures.has(source)) {
        const bytes = result.images.get(source);
        pictures.set(source, bytes && imageDataUrl(bytes));
      }
      return pictures.get(source);
    },
    link: (target) => {
      const link = result.links.get(target);
      const section = link && positions.get(link.id);
      return link && section ? { section, anchor: link.anchor } : undefined;
    },
  };

  const sections: BookSection[] = [];
  let markup = 0;
  for (const [i, chapter] of result.sections.entries()) {
    const doc = parseChapter(chapter.html);
    const title = headingOf(doc) || `Chapter ${i + 1}`;
    const { html, text } = sanitizeParsed(doc, resolvers);
    markup += html.length;
    if (markup > MAX_MARKUP) fail(MSG.kindleLimit);
    sections.push({ title, html, text });
    await pause();
  }
  if (sections.length === 0) fail(MSG.kindleNoSections);

  const toc: TocEntry[] = [];
  for (const entry of result.toc) {
    const section = positions.get(entry.id);
    if (!section) continue;
    const label = entry.label.replace(/\s+/g, ' ').trim() || (sections[section - 1]?.title ?? '');
    toc.push({ label, section, depth: entry.depth, ...(entry.anchor ? { anchor: entry.anchor } : {}) });
  }

  const doc: BookDocument = {
    format: result.format,
    title: result.title,
    author: result.author,
    language: result.language,
    sections,
    toc,
  };
  const cover = result.cover && imageDataUrl(result.cover);
  if (cover) doc.cover = cover;
  return doc;
}
