import { type BookDocument, SectionList } from './document';
import { fail, MSG } from './errors';
import { escapeHtml, pause } from './markup';
import { sanitize } from './sanitize';
import { fromBase64, imageDataUrl, MAX_BASE64_CHARS } from './sniff';
import { all, attr, childElements, first, parseXml, textOf } from './xml';

const TAGS: Record<string, string> = {
  title: 'h2',
  subtitle: 'h3',
  emphasis: 'em',
  strong: 'strong',
  strikethrough: 's',
  epigraph: 'blockquote',
  poem: 'blockquote',
  stanza: 'p',
  v: 'p',
  'text-author': 'p',
  p: 'p',
  a: 'a',
};
const DROPPED = new Set(['binary', 'description', 'stylesheet']);
// Far beyond any real book, but low enough that the walk cannot exhaust the stack;
// the sanitiser refuses anything nested this deeply anyway.
const MAX_WALK_DEPTH = 400;

function toMarkup(node: Node, depth: number): string {
  if (node.nodeType === 3 || node.nodeType === 4) return escapeHtml(node.nodeValue ?? '');
  if (node.nodeType !== 1) return '';
  if (depth > MAX_WALK_DEPTH) fail(MSG.chapterComplex);
  const el = node as Element;
  const name = el.localName;
  if (DROPPED.has(name)) return '';
  const id = attr(el, 'id');
  const idAttr = id ? ` id="${escapeHtml(id)}"` : '';
  if (name === 'image') {
    const href = attr(el, 'href') ?? '';
    return `<img src="${escapeHtml(href)}" alt="Illustration"${idAttr}>`;
  }
  if (name === 'empty-line') return '<br>';
  const tag = TAGS[name] ?? 'div';
  const href = tag === 'a' ? ` href="${escapeHtml(attr(el, 'href') ?? '')}"` : '';
  let inner = '';
  for (let child = el.firstChild; child; child = child.nextSibling) inner += toMarkup(child, depth + 1);
  return `<${tag}${idAttr}${href}>${inner}</${tag}>`;
}

function binaries(doc: Document): Map<string, string> {
  const images = new Map<string, string>();
  for (const binary of all(doc, 'binary')) {
    const id = attr(binary, 'id');
    if (!id || images.has(id)) continue;
    const payload = (binary.textContent ?? '').replace(/\s+/g, '');
    if (payload.length >= MAX_BASE64_CHARS) continue;
    const bytes = fromBase64(payload);
    const url = bytes && imageDataUrl(bytes);
    if (url) images.set(id, url);
  }
  return images;
}

function authorName(author: Element): string {
  return ['first-name', 'middle-name', 'last-name']
    .map((part) => textOf(childElements(author, part)[0]))
    .filter(Boolean)
    .join(' ');
}

export async function convertFb2(text: string): Promise<BookDocument> {
  const doc = parseXml(text);
  const images = binaries(doc);

  const sections: Element[] = [];
  for (const body of all(doc, 'body')) {
    const children = childElements(body, 'section');
    sections.push(...(children.length ? children : [body]));
  }
  if (sections.length === 0) fail(MSG.fb2NoChapters);
  const sectionOfId = new Map<string, number>();
  sections.forEach((section, i) => {
    const own = attr(section, 'id');
    if (own && !sectionOfId.has(own)) sectionOfId.set(own, i + 1);
    for (const el of Array.from(section.getElementsByTagName('*'))) {
      const id = attr(el, 'id');
      if (id && !sectionOfId.has(id)) sectionOfId.set(id, i + 1);
    }
  });

  const list = new SectionList();
  for (const [i, section] of sections.entries()) {
    const heading = first(section, 'title');
    const title = heading ? (heading.textContent ?? '').replace(/\s+/g, ' ').trim() : '';
    const { html, text: plain } = sanitize(toMarkup(section, 0), {
      image: (source) => images.get(source.startsWith('#') ? source.slice(1) : source),
      link: (target) => {
        if (!target.startsWith('#')) return undefined;
        const anchor = target.slice(1);
        const number = sectionOfId.get(anchor);
        return number ? { section: number, anchor } : undefined;
      },
    });
    list.add({ title: title || `Chapter ${i + 1}`, html, text: plain });
    await pause();
  }

  const titleInfo = first(doc, 'title-info');
  const authors = titleInfo ? childElements(titleInfo, 'author').map(authorName).filter(Boolean) : [];
  return {
    format: 'FB2',
    title: titleInfo ? textOf(childElements(titleInfo, 'book-title')[0]) : undefined,
    author: authors.join(', '),
    language: titleInfo ? textOf(childElements(titleInfo, 'lang')[0]) : undefined,
    sections: list.sections,
    toc: [],
  };
}
