// The sanitiser as it was first built: the allowed nodes rebuilt in a DOM and
// serialised by the engine. Kept only as the oracle the markup written
// directly must match, character for character.
import { fail, MSG } from './errors';
import type { BookLink, Resolvers, Sanitized } from './sanitize';

const MAX_NODES = 150_000;
const MAX_DEPTH = 100;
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
// A source holding none of the characters that serialising escapes in an
// attribute is written out as it stands, so it can skip the DOM: a picture's
// megabytes of data URL are then neither copied into an attribute nor scanned
// again when the markup is written out. (`includes` runs at memory speed; a
// regular expression over the same megabytes took longer than it saved.)
function writtenVerbatim(value: string): boolean {
  return !['&', '"', '<', '>', '\u00a0'].some((c) => value.includes(c));
}
// Only our own <img> start tags can produce this text: a `<` in text is always
// escaped, and an attribute value cannot hold the unescaped `"` before it.
const EMPTY_IMAGE_SOURCE = /<img src=""/g;

function sourceAttr(el: Element, name: string): string | null {
  return el.getAttribute(name) ?? (name === 'xlink:href' ? el.getAttributeNS(XLINK, 'href') : null);
}

let inert: Document | undefined;

/**
 * A script-free document that owns every node we build; nothing in it loads or
 * runs. One serves every chapter: what is built in it is never attached, only
 * serialised, so nothing of one chapter stays behind for the next, and a book of
 * hundreds of chapters does not pay for hundreds of documents.
 */
function inertDocument(): Document {
  inert ??= new DOMParser().parseFromString('<!doctype html><body></body>', 'text/html');
  return inert;
}

class Rebuilder {
  private nodes = 0;
  private imageChars = 0;
  /** Sources of the images left with an empty source attribute, in document order. */
  readonly deferred: string[] = [];
  constructor(
    private readonly out: Document,
    private readonly resolvers: Resolvers,
  ) {}

  private visit(): void {
    if (++this.nodes > MAX_NODES) fail(MSG.chapterComplex);
  }

  children(source: Node, target: Node, depth: number): void {
    for (let child = source.firstChild; child; child = child.nextSibling) this.node(child, target, depth);
  }

  private node(source: Node, target: Node, depth: number): void {
    this.visit();
    if (source.nodeType === 3 || source.nodeType === 4) {
      target.appendChild(this.out.createTextNode(source.nodeValue ?? ''));
      return;
    }
    if (source.nodeType !== 1) return;
    if (depth > MAX_DEPTH) fail(MSG.chapterComplex);
    const el = source as Element;
    const name = el.localName.toLowerCase();
    if (name === 'svg') return this.svgImages(el, target, depth + 1);
    if (name === 'math') {
      target.appendChild(this.out.createTextNode(el.textContent ?? ''));
      return;
    }
    if (DROPPED.has(name)) return;
    if (name === 'img' || name === 'image') return this.image(el, target);
    if (name === 'a') return this.link(el, target, depth);
    if (!KEPT.has(name)) return this.children(el, target, depth + 1);
    const made = this.out.createElement(name);
    this.copySafeAttributes(el, made, name);
    target.appendChild(made);
    this.children(el, made, depth + 1);
  }

  private copySafeAttributes(source: Element, made: Element, name: string): void {
    if (!source.hasAttributes()) return;
    const anchor = source.getAttribute('id') ?? source.getAttribute('name');
    if (anchor) made.setAttribute('data-book-anchor', anchor.slice(0, MAX_ANCHOR));
    const dir = source.getAttribute('dir')?.toLowerCase();
    if (dir && DIRECTIONS.has(dir)) made.setAttribute('dir', dir);
    if (name === 'td' || name === 'th') {
      for (const span of ['colspan', 'rowspan']) {
        const value = source.getAttribute(span)?.trim();
        if (value && SPAN_VALUE.test(value) && Number(value) >= 1 && Number(value) <= 100) {
          made.setAttribute(span, String(Number(value)));
        }
      }
    }
  }

  // Inside SVG nothing but pictures is meaningful to a reader, and everything
  // else (scripts, animations, foreignObject) is a way to smuggle code.
  private svgImages(svg: Element, target: Node, depth: number): void {
    if (depth > MAX_DEPTH) fail(MSG.chapterComplex);
    for (let child = svg.firstElementChild; child; child = child.nextElementSibling) {
      this.visit();
      const name = child.localName.toLowerCase();
      if (name === 'image' || name === 'img') this.image(child, target);
      else this.svgImages(child, target, depth + 1);
    }
  }

  private image(el: Element, target: Node): void {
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
      if (alt) target.appendChild(this.out.createTextNode(alt));
      return;
    }
    this.imageChars += url.length;
    if (this.imageChars > MAX_IMAGE_CHARS) fail(MSG.chapterImages);
    const img = this.out.createElement('img');
    // Images are appended in the order the markup will be written out, so the
    // n-th empty source belongs to the n-th deferred URL.
    if (writtenVerbatim(url)) {
      this.deferred.push(url);
      img.setAttribute('src', '');
    } else img.setAttribute('src', url);
    if (alt !== null) img.setAttribute('alt', alt);
    img.setAttribute('loading', 'lazy');
    img.setAttribute('decoding', 'async');
    target.appendChild(img);
  }

  private link(el: Element, target: Node, depth: number): void {
    const href = sourceAttr(el, 'href') ?? sourceAttr(el, 'xlink:href');
    let place: BookLink | undefined;
    if (href !== null && this.resolvers.link) {
      try {
        place = this.resolvers.link(href);
      } catch {
        place = undefined;
      }
    }
    const made = this.out.createElement(place ? 'a' : 'span');
    if (place) {
      made.setAttribute('href', '#read-location');
      made.setAttribute('data-book-link', JSON.stringify({ section: place.section, anchor: place.anchor }));
    }
    this.copySafeAttributes(el, made, 'a');
    target.appendChild(made);
    this.children(el, made, depth + 1);
  }
}

/** The allow-list rebuilt as DOM nodes and serialised by the engine. */
export function sanitizeParsedInDom(source: Document, resolvers: Resolvers = {}): Sanitized {
  const out = inertDocument();
  const container = out.createElement('div');
  const root = source.documentElement;
  const rebuilder = new Rebuilder(out, resolvers);
  if (root) rebuilder.children(root, container, 0);
  let html = container.innerHTML;
  if (rebuilder.deferred.length > 0) {
    let next = 0;
    html = html.replace(EMPTY_IMAGE_SOURCE, () => `<img src="${rebuilder.deferred[next++] ?? ''}"`);
  }
  return { html, text: container.textContent ?? '' };
}
