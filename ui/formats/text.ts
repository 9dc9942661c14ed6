import { type BookDocument, type BookSection, SectionList } from './document';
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

/** One part of a text converted ahead of the rest, for a reader to show meanwhile. */
export interface TextPreview {
  /** 0-based part number. */
  index: number;
  total: number;
  section: BookSection;
}

/** The text as `convertText` cuts it: its front matter read, the rest in parts. */
function cut(text: string, extension: string) {
  const markdown = extension === 'md' || extension === 'markdown';
  // A Markdown book's leading YAML block names it; it is not part of the text.
  const front = markdown ? readFrontMatter(text) : { body: text };
  return { markdown, front, parts: splitParts(front.body) };
}

function convertPart(part: string, markdown: boolean, title: string): BookSection {
  const markup = markdown ? markdownToHtml(part) : paragraphsToHtml(part);
  const { html, text } = sanitize(markup);
  return { title, html, text };
}

const partTitle = (i: number, total: number) => (total === 1 ? 'Book' : `Part ${i + 1}`);

/**
 * Converts the part at `index` (0-based; the last part when the text has
 * fewer) alone, exactly as `convertText` would convert it. Null for a text of
 * one part, where converting it is converting the whole book.
 */
export function previewText(text: string, extension: string, index: number): TextPreview | null {
  const { markdown, parts } = cut(text, extension);
  if (parts.length < 2) return null;
  const at = Math.max(0, Math.min(index, parts.length - 1));
  return {
    index: at,
    total: parts.length,
    section: convertPart(parts[at]!, markdown, partTitle(at, parts.length)),
  };
}

/**
 * Plain text, Markdown and RTF (already reduced to text) share one shape. A
 * part already converted by `previewText` from the same text is taken as it
 * is, the same section object, so a reader showing it need not draw it again.
 */
export async function convertText(
  text: string,
  extension: string,
  preview?: TextPreview,
): Promise<BookDocument> {
  const { markdown, front, parts } = cut(text, extension);
  const list = new SectionList();
  for (const [i, part] of parts.entries()) {
    const title = partTitle(i, parts.length);
    const ready = preview?.index === i && preview.total === parts.length && preview.section.title === title;
    list.add(ready ? preview.section : convertPart(part, markdown, title));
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
