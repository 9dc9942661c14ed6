import { type BookDocument, SectionList } from './document';
import { readFrontMatter } from './front-matter';
import { escapeHtml, pause } from './markup';
import { markdownToHtml } from './markdown';
import { sanitize } from './sanitize';

const PART = 100_000;
const MIN_CUT = 50_000;

/** Cuts long texts into parts at a blank line near 100,000 characters. */
export function splitParts(text: string): string[] {
  const parts: string[] = [];
  let rest = text;
  while (rest.length > PART) {
    const blank = rest.lastIndexOf('\n\n', PART);
    let cut = blank < MIN_CUT ? PART : blank;
    // Never split a surrogate pair: half a character would show as garbage in both parts.
    const code = rest.charCodeAt(cut - 1);
    if (code >= 0xd800 && code <= 0xdbff) cut -= 1;
    parts.push(rest.slice(0, cut));
    rest = rest.slice(cut);
  }
  parts.push(rest);
  return parts;
}

export function paragraphsToHtml(part: string): string {
  return part
    .split(/\n\s*\n/)
    .map((p) => `<p>${escapeHtml(p).replace(/\n/g, '<br>')}</p>`)
    .join('');
}

/** Plain text, Markdown and RTF (already reduced to text) share one shape. */
export async function convertText(text: string, extension: string): Promise<BookDocument> {
  const markdown = extension === 'md' || extension === 'markdown';
  // A Markdown book's leading YAML block names it; it is not part of the text.
  const front = markdown ? readFrontMatter(text) : { body: text };
  const parts = splitParts(front.body);
  const list = new SectionList();
  for (const [i, part] of parts.entries()) {
    const markup = markdown ? markdownToHtml(part) : paragraphsToHtml(part);
    const { html, text: plain } = sanitize(markup);
    list.add({ title: parts.length === 1 ? 'Book' : `Part ${i + 1}`, html, text: plain });
    await pause();
  }
  return {
    format: extension.toUpperCase(),
    ...(front.title ? { title: front.title } : {}),
    ...(front.author ? { author: front.author } : {}),
    sections: list.sections,
    toc: [],
  };
}
