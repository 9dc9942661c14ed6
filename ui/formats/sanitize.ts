import { fail, MSG } from './errors';

export interface BookLink {
  section: number;
  anchor: string;
}

export interface Resolvers {
  /** Source attribute → data URL of an accepted image, or nothing. */
  image?: (source: string) => string | undefined;
  /** Link target → place in the book, or nothing. */
  link?: (target: string) => BookLink | undefined;
}

export interface Sanitized {
  html: string;
  text: string;
}

const MAX_MARKUP = 8_388_608;
const MAX_NODES = 150_000;
/** Deepest element nesting a chapter may have. */
export const MAX_DEPTH = 100;
const MAX_IMAGE_CHARS = 16_777_216;
const MAX_ANCHOR = 500;

const DROPPED = new Set(
  'script style iframe object embed link meta base form input button textarea select video audio source canvas noscript template head title'.split(
    ' ',
  ),
);
const KEPT = new Set(
  'p div section article h1 h2 h3 h4 h5 h6 span b strong i em u s del small sub sup blockquote pre code ul ol li dl dt dd table thead tbody tfoot tr th td caption hr br figure figcaption ruby rt rp'.split(
    ' ',
  ),
);
const DIRECTIONS = new Set(['rtl', 'ltr', 'auto']);
const SPAN_VALUE = /^[0-9]{1,3}$/;
const XLINK = 'http://www.w3.org/1999/xlink';
const VOID = new Set(['br', 'hr', 'img']);

// A source holding none of the characters that serialising escapes in an
// attribute is written out as it stands; checked with `includes`, which runs
// at memory speed over a picture's megabytes of data URL.
function writtenVerbatim(value: string): boolean {
  return !['&', '"', '<', '>', '\u00a0'].some((c) => value.includes(c));
}

const TEXT_SPECIAL = /[&<>\u00a0]/;
const TEXT_SPECIALS = /[&<>\u00a0]/g;
const ENTITY: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  '\u00a0': '&nbsp;',
};
const entity = (c: string) => ENTITY[c] ?? c;

/** Text as the HTML serialiser writes it. */
function escapeText(value: string): string {
  return TEXT_SPECIAL.test(value) ? value.replace(TEXT_SPECIALS, entity) : value;
}

let attributeSpecials: RegExp | undefined;

/**
 * Attribute values as this engine's HTML serialiser writes them: engines differ
 * on `<` and `>` (newer ones escape them too), so the engine is asked once.
 */
function escapeAttribute(value: string): string {
  if (!attributeSpecials) {
    const probe = inertDocument().createElement('p');
    probe.setAttribute('title', '<>');
    attributeSpecials = probe.outerHTML.includes('&lt;') ? /[&"<>\u00a0]/g : /[&"\u00a0]/g;
  }
  return writtenVerbatim(value) ? value : value.replace(attributeSpecials, entity);
}

function sourceAttr(el: Element, name: string): string | null {
  return el.getAttribute(name) ?? (name === 'xlink:href' ? el.getAttributeNS(XLINK, 'href') : null);
}

let inert: Document | undefined;

/** A script-free document, used only to ask the engine how it serialises. */
function inertDocument(): Document {
  inert ??= new DOMParser().parseFromString('<!doctype html><body></body>', 'text/html');
  return inert;
}

/**
 * Writes the allowed part of a parsed document straight out as markup, exactly
 * as the engine would serialise the same elements built in a DOM (which is how
 * this was first done, at twice the cost): the same walk, the same allow-list,
 * with only text and a fixed set of attributes, each escaped the engine's way.
 */
class Rebuilder {
  private nodes = 0;
  private imageChars = 0;
  html: string[] = [];
  readonly text: string[] = [];
  constructor(private readonly resolvers: Resolvers) {}

  private visit(): void {
    if (++this.nodes > MAX_NODES) fail(MSG.chapterComplex);
  }

  children(source: Node, depth: number): void {
    for (let child = source.firstChild; child; child = child.nextSibling) this.node(child, depth);
  }

  private addText(value: string): void {
    this.html.push(escapeText(value));
    this.text.push(value);
  }

  private node(source: Node, depth: number): void {
    this.visit();
    if (source.nodeType === 3 || source.nodeType === 4) {
      this.addText(source.nodeValue ?? '');
      return;
    }
    if (source.nodeType !== 1) return;
    if (depth > MAX_DEPTH) fail(MSG.chapterComplex);
    const el = source as Element;
    const name = el.localName.toLowerCase();
    if (name === 'svg') return this.svgImages(el, depth + 1);
    if (name === 'math') {
      this.addText(el.textContent ?? '');
      return;
    }
    if (DROPPED.has(name)) return;
    if (name === 'img' || name === 'image') return this.image(el);
    if (name === 'a') return this.link(el, depth);
    if (!KEPT.has(name)) return this.children(el, depth + 1);
    this.html.push(`<${name}${this.safeAttributes(el, name)}>`);
    this.content(el, name, depth + 1);
  }

  /** Children and end tag; a void element's children count as text but are never written. */
  private content(el: Element, name: string, depth: number): void {
    if (!VOID.has(name)) {
      this.children(el, depth);
      this.html.push(`</${name}>`);
      return;
    }
    const html = this.html;
    this.html = [];
    try {
      this.children(el, depth);
    } finally {
      this.html = html;
    }
  }

  private safeAttributes(source: Element, name: string): string {
    if (!source.hasAttributes()) return '';
    let out = '';
    const anchor = source.getAttribute('id') ?? source.getAttribute('name');
    if (anchor) out += ` data-book-anchor="${escapeAttribute(anchor.slice(0, MAX_ANCHOR))}"`;
    const dir = source.getAttribute('dir')?.toLowerCase();
    if (dir && DIRECTIONS.has(dir)) out += ` dir="${dir}"`;
    if (name === 'td' || name === 'th') {
      for (const span of ['colspan', 'rowspan']) {
        const value = source.getAttribute(span)?.trim();
        if (value && SPAN_VALUE.test(value) && Number(value) >= 1 && Number(value) <= 100) {
          out += ` ${span}="${Number(value)}"`;
        }
      }
    }
    return out;
  }

  // Inside SVG nothing but pictures is meaningful to a reader, and everything
  // else (scripts, animations, foreignObject) is a way to smuggle code.
  private svgImages(svg: Element, depth: number): void {
    if (depth > MAX_DEPTH) fail(MSG.chapterComplex);
    for (let child = svg.firstElementChild; child; child = child.nextElementSibling) {
      this.visit();
      const name = child.localName.toLowerCase();
      if (name === 'image' || name === 'img') this.image(child);
      else this.svgImages(child, depth + 1);
    }
  }

  private image(el: Element): void {
    const source = sourceAttr(el, 'src') ?? sourceAttr(el, 'href') ?? sourceAttr(el, 'xlink:href');
    let url: string | undefined;
    if (source !== null && this.resolvers.image) {
      try {
        url = this.resolvers.image(source);
      } catch {
        url = undefined;
      }
    }
    const alt = el.getAttribute('alt');
    if (!url) {
      if (alt) this.addText(alt);
      return;
    }
    this.imageChars += url.length;
    if (this.imageChars > MAX_IMAGE_CHARS) fail(MSG.chapterImages);
    const altAttribute = alt !== null ? ` alt="${escapeAttribute(alt)}"` : '';
    this.html.push(`<img src="${escapeAttribute(url)}"${altAttribute} loading="lazy" decoding="async">`);
  }

  private link(el: Element, depth: number): void {
    const href = sourceAttr(el, 'href') ?? sourceAttr(el, 'xlink:href');
    let place: BookLink | undefined;
    if (href !== null && this.resolvers.link) {
      try {
        place = this.resolvers.link(href);
      } catch {
        place = undefined;
      }
    }
    const name = place ? 'a' : 'span';
    let target = '';
    if (place) {
      const link = JSON.stringify({ section: place.section, anchor: place.anchor });
      target = ` href="#read-location" data-book-link="${escapeAttribute(link)}"`;
    }
    this.html.push(`<${name}${target}${this.safeAttributes(el, 'a')}>`);
    this.children(el, depth + 1);
    this.html.push(`</${name}>`);
  }
}

/** Rebuilds an already parsed (inert) document through the allow-list. */
export function sanitizeParsed(source: Document, resolvers: Resolvers = {}): Sanitized {
  const root = source.documentElement;
  const rebuilder = new Rebuilder(resolvers);
  if (root) rebuilder.children(root, 0);
  return { html: rebuilder.html.join(''), text: rebuilder.text.join('') };
}

/** Parses chapter markup as inert HTML, refusing oversized chapters before parsing. */
export function parseChapter(markup: string): Document {
  if (markup.length > MAX_MARKUP) fail(MSG.chapterSize);
  return new DOMParser().parseFromString(markup, 'text/html');
}

/**
 * Turns untrusted markup into markup that can only show text, images we made
 * into data URLs, and in-book links. The output is built node by node from an
 * allow-list, so no attribute or element of the source survives by accident.
 */
export function sanitize(markup: string, resolvers: Resolvers = {}): Sanitized {
  return sanitizeParsed(parseChapter(markup), resolvers);
}
