// A book's own cover picture, one finder per kind of file: the EPUB's declared
// cover (or the first picture it shows), the FB2 coverpage, the first page of
// a comic. Each takes the stored bytes and gives the picture's bytes, checked
// like every image the reader shows, or nothing. No DOM is used, so all of it
// runs in the cover worker.

import { pageOrder } from '../comic-pages';
import { decodeText } from '../decode';
import { fragmentOf, resolveResourcePath } from '../paths';
import { fromBase64, MAX_BASE64_CHARS, measureImage, type ImageType } from '../sniff';
import { readZipEntries, zipEntryNames } from '../zip';
import { contentUntilClose, firstTag, startTags, type StartTag } from './tags';

export interface CoverImage {
  bytes: Uint8Array;
  type: ImageType;
  width: number;
  height: number;
}

/** Finds the cover in a stored book file of one kind. */
type Finder = (bytes: Uint8Array) => CoverImage | undefined;

const DATA_IMAGE = /^data:image\/(?:png|jpeg|gif|webp);base64,/i;
const IMAGE_PATH = /\.(png|jpe?g|gif|webp)$/i;
/** Pages tried before a comic is given up as having no readable first page. */
const COMIC_TRIES = 8;

/** Bytes that sniff as an acceptable picture, with their size. */
export function pictureOf(bytes: Uint8Array | undefined): CoverImage | undefined {
  return checked(bytes);
}

function checked(bytes: Uint8Array | undefined): CoverImage | undefined {
  const size = bytes && measureImage(bytes);
  return bytes && size ? { bytes, ...size } : undefined;
}

function inlineImage(source: string): CoverImage | undefined {
  const head = DATA_IMAGE.exec(source.slice(0, 40));
  if (!head) return undefined;
  const payload = source.slice(head[0].length).replace(/\s+/g, '');
  return payload.length < MAX_BASE64_CHARS ? checked(fromBase64(payload)) : undefined;
}

/** Reads ZIP entries on demand, each at most once. */
class Archive {
  readonly names: ReadonlySet<string>;
  private readonly read = new Map<string, Uint8Array | undefined>();

  constructor(private readonly data: Uint8Array) {
    this.names = new Set(zipEntryNames(data));
  }

  entry(name: string): Uint8Array | undefined {
    if (!this.names.has(name)) return undefined;
    if (!this.read.has(name)) this.read.set(name, readZipEntries(this.data, new Set([name])).get(name));
    return this.read.get(name);
  }

  text(name: string): string | undefined {
    const bytes = this.entry(name);
    if (!bytes) return undefined;
    try {
      return decodeText(bytes);
    } catch {
      return undefined;
    }
  }
}

function resolved(from: string, reference: string): string | undefined {
  try {
    return resolveResourcePath(from, reference.trim());
  } catch {
    return undefined;
  }
}

/** The first picture a page shows: an `img`, or an SVG `image`. */
function firstPicture(archive: Archive, pagePath: string): CoverImage | undefined {
  const page = archive.text(pagePath);
  if (!page) return undefined;
  for (const tag of startTags(page)) {
    if (tag.name !== 'img' && tag.name !== 'image') continue;
    const source = (tag.name === 'img' ? tag.attrs.get('src') : tag.attrs.get('href')) ?? '';
    if (!source.trim()) continue;
    if (source.trim().toLowerCase().startsWith('data:')) return inlineImage(source.trim());
    const path = resolved(pagePath, source);
    return path ? checked(archive.entry(path)) : undefined;
  }
  return undefined;
}

interface Package {
  path: string;
  items: Map<string, { path: string; mediaType: string; properties: string[] }>;
  spine: string[];
  coverMeta?: string;
  guideCover?: string;
}

function readPackage(archive: Archive): Package | undefined {
  const container = archive.text('META-INF/container.xml');
  const fullPath = container && firstTag(container, 'rootfile')?.attrs.get('full-path');
  const path = fullPath ? resolved('', fullPath) : undefined;
  const opf = path && archive.text(path);
  if (!path || !opf) return undefined;
  const pkg: Package = { path, items: new Map(), spine: [] };
  const add = (tag: StartTag) => {
    const id = tag.attrs.get('id');
    const href = tag.attrs.get('href');
    const itemPath = href && resolved(path, href);
    if (!id || !itemPath || pkg.items.has(id)) return;
    pkg.items.set(id, {
      path: itemPath,
      mediaType: (tag.attrs.get('media-type') ?? '').toLowerCase(),
      properties: (tag.attrs.get('properties') ?? '').split(/\s+/),
    });
  };
  for (const tag of startTags(opf)) {
    if (tag.name === 'item') add(tag);
    else if (tag.name === 'itemref' && tag.attrs.get('linear') !== 'no') {
      const idref = tag.attrs.get('idref');
      if (idref) pkg.spine.push(idref);
    } else if (tag.name === 'meta' && tag.attrs.get('name')?.toLowerCase() === 'cover') {
      pkg.coverMeta ??= tag.attrs.get('content');
    } else if (tag.name === 'reference' && tag.attrs.get('type')?.toLowerCase() === 'cover') {
      pkg.guideCover ??= tag.attrs.get('href');
    }
  }
  return pkg;
}

function isImageItem(item: { path: string; mediaType: string }): boolean {
  return item.mediaType.startsWith('image/') || IMAGE_PATH.test(item.path);
}

/**
 * The EPUB's cover: the manifest item marked `cover-image`, else the one the
 * `cover` meta names, else the first picture of the guide's cover page, else
 * the first picture of the first section.
 */
function epubCover(archive: Archive): CoverImage | undefined {
  const pkg = readPackage(archive);
  if (!pkg) return undefined;
  const items = [...pkg.items.values()];
  const marked = items.find((item) => item.properties.includes('cover-image') && isImageItem(item));
  const found = marked && checked(archive.entry(marked.path));
  if (found) return found;
  if (pkg.coverMeta) {
    // Some tools write the picture's path instead of its id.
    const item =
      pkg.items.get(pkg.coverMeta) ?? items.find((i) => i.path === resolved(pkg.path, pkg.coverMeta ?? ''));
    const meta = item && isImageItem(item) ? checked(archive.entry(item.path)) : undefined;
    if (meta) return meta;
  }
  if (pkg.guideCover) {
    const page = resolved(pkg.path, pkg.guideCover.split('#')[0] ?? '');
    const guide = page && firstPicture(archive, page);
    if (guide) return guide;
  }
  const first = pkg.spine.map((id) => pkg.items.get(id)).find((item) => item !== undefined);
  if (!first) return undefined;
  return isImageItem(first) ? checked(archive.entry(first.path)) : firstPicture(archive, first.path);
}

/** The picture the FB2's `coverpage` points to, from the book's own `binary` elements. */
export function fb2Cover(text: string): CoverImage | undefined {
  const coverpage = firstTag(text, 'coverpage');
  if (!coverpage) return undefined;
  const image = firstTag(contentUntilClose(text, coverpage.end, 'coverpage'), 'image');
  const href = image?.attrs.get('href') ?? '';
  if (!href.startsWith('#')) return undefined;
  const id = fragmentOf(href);
  const binary = /<(?:[\w.-]+:)?binary\b/gi;
  for (let m = binary.exec(text); m; m = binary.exec(text)) {
    const tag = startTags(text, m.index).next().value;
    if (!tag || tag.name !== 'binary' || tag.attrs.get('id') !== id) continue;
    const payload = contentUntilClose(text, tag.end, 'binary').replace(/\s+/g, '');
    return payload.length < MAX_BASE64_CHARS ? checked(fromBase64(payload)) : undefined;
  }
  return undefined;
}

/** The first page of a comic that reads as a picture. */
function comicCover(archive: Archive): CoverImage | undefined {
  for (const path of pageOrder(archive.names).slice(0, COMIC_TRIES)) {
    const page = checked(archive.entry(path));
    if (page) return page;
  }
  return undefined;
}

function fb2File(bytes: Uint8Array): CoverImage | undefined {
  try {
    return fb2Cover(decodeText(bytes));
  } catch {
    return undefined;
  }
}

/** A ZIP-based book: what it holds decides, as for reading it. */
function zipBook(bytes: Uint8Array): CoverImage | undefined {
  const archive = new Archive(bytes);
  if (archive.names.has('META-INF/container.xml')) return epubCover(archive);
  if (archive.names.has('word/document.xml') || archive.names.has('content.xml')) return undefined;
  const fb2 = [...archive.names].filter((name) => name.toLowerCase().endsWith('.fb2'));
  if (fb2.length === 1) {
    const text = archive.text(fb2[0] as string);
    return text === undefined ? undefined : fb2Cover(text);
  }
  return comicCover(archive);
}

const FINDERS: Readonly<Record<string, Finder>> = {
  epub: zipBook,
  zip: zipBook,
  fbz: zipBook,
  cbz: zipBook,
  fb2: fb2File,
};

/** Whether the cover worker knows how to look inside this kind of file. */
export function hasCoverFinder(extension: string): boolean {
  return Object.hasOwn(FINDERS, extension);
}

/**
 * The cover picture of a stored book file, by its extension; nothing for
 * kinds without one (text, office documents) and for any book whose cover
 * cannot be read (the library then draws one from the title).
 */
export function findCover(bytes: Uint8Array, extension: string): CoverImage | undefined {
  const finder = Object.hasOwn(FINDERS, extension) ? FINDERS[extension] : undefined;
  if (!finder) return undefined;
  try {
    return finder(bytes);
  } catch {
    // A damaged or hostile archive has no cover; reading it says why.
    return undefined;
  }
}
