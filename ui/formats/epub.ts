import { decodeText } from './decode';
import { type BookDocument, SectionList, type TocEntry } from './document';
import { fail, MSG } from './errors';
import { headingOf } from './html';
import { archiveImages } from './images';
import { pause } from './markup';
import { fragmentOf, resolveResourcePath } from './paths';
import { type BookLink, parseChapter, sanitizeParsed } from './sanitize';
import { all, attr, childElements, first, parseXml, textOf } from './xml';
import type { ZipFiles } from './zip';

// Font obfuscation only scrambles embedded fonts; the text stays readable.
const FONT_OBFUSCATION = new Set(['http://www.idpf.org/2008/embedding', 'http://ns.adobe.com/pdf/enc#RC']);
const MAX_DEPTH = 8;

interface ManifestItem {
  path: string;
  mediaType: string;
  properties: string[];
}

function required(files: ZipFiles, path: string): Uint8Array {
  return files.get(path) ?? fail(MSG.epubIncomplete);
}

function xmlPart(files: ZipFiles, path: string): Document {
  return parseXml(decodeText(required(files, path)));
}

function packagePath(files: ZipFiles): string {
  const container = xmlPart(files, 'META-INF/container.xml');
  const fullPath = attr(first(container, 'rootfile') ?? fail(MSG.epubNoPackage), 'full-path');
  if (!fullPath) fail(MSG.epubNoPackage);
  return resolveResourcePath('', fullPath);
}

function checkEncryption(files: ZipFiles, chapters: Set<string>): void {
  const bytes = files.get('META-INF/encryption.xml');
  if (!bytes) return;
  const doc = parseXml(decodeText(bytes));
  for (const data of all(doc, 'EncryptedData')) {
    const algorithm = attr(first(data, 'EncryptionMethod') ?? fail(MSG.epubDrm), 'Algorithm') ?? '';
    if (!FONT_OBFUSCATION.has(algorithm)) fail(MSG.epubDrm);
    const uri = attr(first(data, 'CipherReference') ?? fail(MSG.epubDrm), 'URI') ?? '';
    let target: string;
    try {
      target = resolveResourcePath('', uri);
    } catch {
      return fail(MSG.epubDrm);
    }
    if (chapters.has(target)) fail(MSG.epubDrm);
  }
}

function navContents(
  files: ZipFiles,
  navPath: string,
  linkTo: (from: string, href: string) => BookLink | undefined,
  titles: string[],
): TocEntry[] | undefined {
  const bytes = files.get(navPath);
  if (!bytes) return undefined;
  const doc = parseChapter(decodeText(bytes));
  const navs = Array.from(doc.getElementsByTagName('nav'));
  const nav = navs.find((n) => (n.getAttribute('epub:type') ?? '').split(/\s+/).includes('toc')) ?? navs[0];
  if (!nav) return undefined;
  const entries: TocEntry[] = [];
  for (const link of Array.from(nav.getElementsByTagName('a'))) {
    const place = linkTo(navPath, link.getAttribute('href') ?? '');
    if (!place) continue;
    let lists = 0;
    for (let p = link.parentElement; p && p !== nav; p = p.parentElement) if (p.localName === 'ol') lists++;
    const label = (link.textContent ?? '').replace(/\s+/g, ' ').trim();
    entries.push({
      label: label || (titles[place.section - 1] ?? ''),
      section: place.section,
      depth: Math.min(MAX_DEPTH, Math.max(0, lists - 1)),
      ...(place.anchor ? { anchor: place.anchor } : {}),
    });
  }
  return entries;
}

function ncxContents(
  files: ZipFiles,
  ncxPath: string,
  linkTo: (from: string, href: string) => BookLink | undefined,
  titles: string[],
): TocEntry[] {
  const bytes = files.get(ncxPath);
  if (!bytes) return [];
  const doc = parseXml(decodeText(bytes));
  const entries: TocEntry[] = [];
  for (const point of all(doc, 'navPoint')) {
    const content = childElements(point, 'content')[0] ?? first(point, 'content');
    const place = linkTo(ncxPath, (content && attr(content, 'src')) ?? '');
    if (!place) continue;
    let depth = 0;
    for (let p = point.parentElement; p; p = p.parentElement) if (p.localName === 'navPoint') depth++;
    const labelElement = childElements(point, 'navLabel')[0];
    const label = textOf(labelElement && first(labelElement, 'text')).replace(/\s+/g, ' ');
    entries.push({
      label: label || (titles[place.section - 1] ?? ''),
      section: place.section,
      depth: Math.min(MAX_DEPTH, depth),
      ...(place.anchor ? { anchor: place.anchor } : {}),
    });
  }
  return entries;
}

export async function convertEpub(files: ZipFiles): Promise<BookDocument> {
  const opfPath = packagePath(files);
  const opf = xmlPart(files, opfPath);

  const manifest = new Map<string, ManifestItem>();
  for (const item of all(opf, 'item')) {
    const id = attr(item, 'id');
    const href = attr(item, 'href');
    if (!id || !href || manifest.has(id)) continue;
    let path: string;
    try {
      path = resolveResourcePath(opfPath, href);
    } catch {
      continue;
    }
    const properties = (attr(item, 'properties') ?? '').split(/\s+/).filter(Boolean);
    manifest.set(id, { path, mediaType: attr(item, 'media-type') ?? '', properties });
  }

  const chapters: string[] = [];
  const spine = first(opf, 'spine');
  for (const ref of spine ? childElements(spine, 'itemref') : []) {
    if (attr(ref, 'linear') === 'no') continue;
    const item = manifest.get(attr(ref, 'idref') ?? '') ?? fail(MSG.epubMissingChapter);
    chapters.push(item.path);
  }
  if (chapters.length === 0) fail(MSG.epubNoChapters);
  const position = new Map<string, number>();
  chapters.forEach((path, i) => position.has(path) || position.set(path, i + 1));
  checkEncryption(files, new Set(chapters));

  const linkTo = (from: string, href: string): BookLink | undefined => {
    if (href.startsWith('#')) {
      const section = position.get(from);
      return section ? { section, anchor: fragmentOf(href) } : undefined;
    }
    const section = position.get(resolveResourcePath(from, href));
    return section ? { section, anchor: fragmentOf(href) } : undefined;
  };
  const safeLink = (from: string, href: string) => {
    try {
      return linkTo(from, href);
    } catch {
      return undefined;
    }
  };

  const list = new SectionList();
  const imageCache = new Map<string, string | undefined>();
  for (const [i, path] of chapters.entries()) {
    const doc = parseChapter(decodeText(required(files, path)));
    const title = headingOf(doc) || `Chapter ${i + 1}`;
    const { html, text } = sanitizeParsed(doc, {
      image: archiveImages(files, path, imageCache),
      link: (href) =>
        href.startsWith('#') ? { section: i + 1, anchor: fragmentOf(href) } : linkTo(path, href),
    });
    list.add({ title, html, text, path });
    await pause();
  }
  const titles = list.sections.map((s) => s.title);

  const items = [...manifest.values()];
  const nav = items.find((item) => item.properties.includes('nav'));
  const ncx = items.find((item) => item.mediaType === 'application/x-dtbncx+xml');
  let toc = nav ? navContents(files, nav.path, safeLink, titles) : undefined;
  if (toc === undefined && ncx) toc = ncxContents(files, ncx.path, safeLink, titles);

  const metadata = first(opf, 'metadata') ?? opf.documentElement;
  return {
    format: 'EPUB',
    title: textOf(first(metadata, 'title')),
    author: textOf(first(metadata, 'creator')),
    language: textOf(first(metadata, 'language')),
    sections: list.sections,
    toc: toc ?? [],
  };
}
