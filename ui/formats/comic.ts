import { pageOrder } from './comic-pages';
import { decodeText } from './decode';
import { type BookDocument, SectionList } from './document';
import { fail, MSG } from './errors';
import { escapeHtml, pause } from './markup';
import { sanitize } from './sanitize';
import { imageDataUrl } from './sniff';
import { first, parseXml, textOf } from './xml';

/**
 * Builds the image-only book of a comic archive: one page per readable image,
 * numbered by its place among all candidates so a broken image leaves a gap.
 * The book limits (sections, markup) hold for ZIP-based comics; RAR, 7-Zip and
 * tar archives are bounded by their own reader (entries, expanded sizes), and
 * their page images alone may pass the markup allowance as data URLs.
 */
export async function buildComicBook(files: Map<string, Uint8Array>, format: string): Promise<BookDocument> {
  const candidates = pageOrder(files.keys());
  const list = new SectionList(format === 'CBZ');
  let cover: string | undefined;
  for (const [i, path] of candidates.entries()) {
    const url = imageDataUrl(files.get(path) as Uint8Array);
    if (!url) continue;
    cover ??= url;
    // The page goes through the sanitiser like any markup, but its data URL is
    // handed over by the resolver: inlined, a large page would trip the
    // per-chapter markup limit meant for text.
    const page = sanitize(`<img src="page" alt="${escapeHtml(path)}">`, { image: () => url });
    list.add({ title: `Page ${i + 1}`, html: page.html, text: page.text, path });
    await pause();
  }
  if (list.sections.length === 0) fail(MSG.comicNoPages);

  let title: string | undefined;
  let author: string | undefined;
  const info = [...files.keys()].find((path) => path.split('/').pop()?.toLowerCase() === 'comicinfo.xml');
  if (info) {
    const doc = parseXml(decodeText(files.get(info) as Uint8Array));
    title = textOf(first(doc, 'Title'));
    author = textOf(first(doc, 'Writer'));
  }
  return { format, layout: 'images', title, author, sections: list.sections, toc: [], cover };
}
