import { decodeText } from './decode';
import type { BookDocument } from './document';
import { fail, MSG } from './errors';
import { archiveImages } from './images';
import { escapeHtml } from './markup';
import { resolveResourcePath } from './paths';
import { sanitize } from './sanitize';
import { all, attr, childElements, first, parseXml, textOf } from './xml';
import type { ZipFiles } from './zip';

const IDEOGRAPHIC_SPACE = '\u3000';
const MAX_WALK_DEPTH = 400;

function xmlFile(files: ZipFiles, path: string): Document | undefined {
  const bytes = files.get(path);
  return bytes ? parseXml(decodeText(bytes)) : undefined;
}

function children(el: Element, walk: (node: Node, depth: number) => string, depth: number): string {
  if (depth > MAX_WALK_DEPTH) fail(MSG.chapterComplex);
  let out = '';
  for (let child = el.firstChild; child; child = child.nextSibling) out += walk(child, depth + 1);
  return out;
}

function documentSection(markup: string, files: ZipFiles, from: string, format: string) {
  const { html, text } = sanitize(markup, { image: archiveImages(files, from) });
  return { format, sections: [{ title: 'Document', html, text }], toc: [] };
}

// ---- Word processing documents (DOCX) ----

const DOCX_DROPPED = new Set(['del', 'instrText', 'pPr', 'rPr', 'sectPr', 'object']);
const HEADING = /^heading([1-6])$/i;

function relationships(files: ZipFiles): Map<string, string> {
  const targets = new Map<string, string>();
  const rels = xmlFile(files, 'word/_rels/document.xml.rels');
  for (const rel of rels ? all(rels, 'Relationship') : []) {
    const id = attr(rel, 'Id');
    const target = attr(rel, 'Target');
    if (id && target && attr(rel, 'TargetMode') !== 'External') targets.set(id, target);
  }
  return targets;
}

function docxMarkup(rels: Map<string, string>) {
  const walk = (node: Node, depth: number): string => {
    if (node.nodeType !== 1) return '';
    const el = node as Element;
    const name = el.localName;
    if (DOCX_DROPPED.has(name)) return '';
    switch (name) {
      case 't':
        return escapeHtml(el.textContent ?? '');
      case 'tab':
        return IDEOGRAPHIC_SPACE;
      case 'br':
        return '<br>';
      case 'bookmarkStart':
        return `<span id="${escapeHtml(attr(el, 'name') ?? '')}"></span>`;
      case 'blip': {
        const target = rels.get(attr(el, 'embed') ?? '');
        return target ? `<img src="${escapeHtml(target)}" alt="Document illustration">` : '';
      }
      case 'p': {
        const props = childElements(el, 'pPr')[0];
        const style = props && childElements(props, 'pStyle')[0];
        const level = HEADING.exec((style && attr(style, 'val')) ?? '')?.[1];
        const tag = level ? `h${level}` : 'p';
        const inner = children(el, walk, depth);
        return `<${tag}>${inner || '<br>'}</${tag}>`;
      }
      case 'r': {
        const props = childElements(el, 'rPr')[0];
        let inner = children(el, walk, depth);
        if (props && childElements(props, 'i').length) inner = `<em>${inner}</em>`;
        if (props && childElements(props, 'b').length) inner = `<strong>${inner}</strong>`;
        return inner;
      }
      case 'tbl':
        return `<table>${children(el, walk, depth)}</table>`;
      case 'tr':
        return `<tr>${children(el, walk, depth)}</tr>`;
      case 'tc':
        return `<td>${children(el, walk, depth)}</td>`;
      default:
        return children(el, walk, depth);
    }
  };
  return walk;
}

export function convertDocx(files: ZipFiles): BookDocument {
  const doc = xmlFile(files, 'word/document.xml') ?? fail(MSG.docxIncomplete);
  const rels = relationships(files);
  // Targets are resolved here only to drop the ones that point outside the package.
  for (const [id, target] of rels) {
    try {
      resolveResourcePath('word/document.xml', target);
    } catch {
      rels.delete(id);
    }
  }
  const body = first(doc, 'body') ?? doc.documentElement;
  const markup = docxMarkup(rels)(body, 0);
  const core = xmlFile(files, 'docProps/core.xml');
  return {
    ...documentSection(markup, files, 'word/document.xml', 'DOCX'),
    title: core ? textOf(first(core, 'title')) : undefined,
    author: core ? textOf(first(core, 'creator')) : undefined,
  };
}

// ---- OpenDocument text (ODT) ----

const ODT_DROPPED = new Set(['scripts', 'script', 'event-listeners', 'binary-data']);
const ODT_TAGS: Record<string, string> = {
  p: 'p',
  list: 'ul',
  'list-item': 'li',
  table: 'table',
  'table-row': 'tr',
  'table-cell': 'td',
  span: 'span',
};

const odtWalk = (node: Node, depth: number): string => {
  if (node.nodeType === 3 || node.nodeType === 4) return escapeHtml(node.nodeValue ?? '');
  if (node.nodeType !== 1) return '';
  const el = node as Element;
  const name = el.localName;
  if (ODT_DROPPED.has(name)) return '';
  switch (name) {
    case 'image': {
      const href = attr(el, 'href');
      return href ? `<img src="${escapeHtml(href)}" alt="Document illustration">` : '';
    }
    case 'line-break':
      return '<br>';
    case 'tab':
      return IDEOGRAPHIC_SPACE;
    case 's': {
      const count = Number.parseInt(attr(el, 'c') ?? '1', 10);
      return ' '.repeat(Number.isFinite(count) ? Math.min(100, Math.max(1, count)) : 1);
    }
    case 'h': {
      const level = Number.parseInt(attr(el, 'outline-level') ?? '1', 10);
      const tag = `h${Number.isFinite(level) ? Math.min(6, Math.max(1, level)) : 1}`;
      return `<${tag}>${children(el, odtWalk, depth)}</${tag}>`;
    }
    default: {
      const tag = ODT_TAGS[name];
      const inner = children(el, odtWalk, depth);
      return tag ? `<${tag}>${inner}</${tag}>` : inner;
    }
  }
};

export function convertOdt(files: ZipFiles): BookDocument {
  const content = xmlFile(files, 'content.xml') ?? fail(MSG.odtIncomplete);
  const text = first(content, 'text');
  const markup = text ? odtWalk(text, 0) : '';
  const meta = xmlFile(files, 'meta.xml');
  return {
    ...documentSection(markup, files, 'content.xml', 'ODT'),
    title: meta ? textOf(first(meta, 'title')) : undefined,
    author: meta ? textOf(first(meta, 'initial-creator')) : undefined,
  };
}
