// Decodes one Kindle book with the MOBI/KF8 parser, off the page's thread. The
// page starts this worker for a single book, posts its bytes and ends it when
// the one answer arrives. The answer holds markup as the parser gives it; the
// page sanitises it.
import { initKf8File, initMobiFile } from '@lingo-reader/mobi-parser';
import { ConvertError, MSG } from '../errors';
import { resolveMobiPosition } from './positions';
import { checkKindleStructure, isKf8, mobiEditionOf } from './structure';
import type { KindleLink, KindleReply, KindleResult, KindleTocEntry } from './types';

const MAX_CHAPTERS = 2000;
const MAX_BUDGET = 33_554_432;
const MAX_TOC_DEPTH = 8;
const IMAGE_TYPES = new Set(['image/png', 'image/jpeg', 'image/gif', 'image/webp']);

interface TocItem {
  label: string;
  href: string;
  children?: TocItem[];
}

interface Parser {
  /** MOBI chapters also say where they end in the book's text (the last one does not). */
  getSpine(): Array<{ id: string; end?: number }>;
  loadChapter(id: string): { html: string } | undefined;
  getToc(): TocItem[];
  getMetadata(): { title: string; author: string[]; language: string };
  getCoverImage(): string;
  resolveHref(href: string): { id: string; selector: string } | undefined;
  destroy(): void;
}

// Every resource the parser makes is handed to the markup as an object URL;
// remembering the blob behind each one lets the images be read back without
// fetching anything, and lets every URL be revoked at the end.
const produced = new Map<string, Blob>();
const createObjectURL = URL.createObjectURL.bind(URL);
URL.createObjectURL = (object: Blob | MediaSource) => {
  const url = createObjectURL(object);
  if (object instanceof Blob) produced.set(url, object);
  return url;
};

function refuse(message: string): never {
  throw new ConvertError(message);
}

/**
 * Shapes chapter markup the parser's chapter loading would fail on. Its KF8
 * reader takes style sheets from the links in a chapter's head and fails on
 * any link that is not one of the book's own resources (real books carry
 * placeholders such as href="XXXXXXXXXXXXXXXX"), and on a chapter without
 * head or body; its MOBI reader fails on a picture or media element that
 * names no record of the book. Style sheets and media are never shown, and
 * such a picture has nothing to show, so these go before the parser looks.
 */
function tolerateChapterShapes(parser: object, kf8: boolean): void {
  const target = parser as { replace?: (markup: string) => unknown };
  const replace = target.replace;
  if (typeof replace !== 'function') return;
  target.replace = (markup: string) => replace.call(parser, kf8 ? shapeKf8(markup) : shapeMobi(markup));
}

function shapeKf8(markup: string): string {
  let shaped = markup.replace(/<link\b[^>]*>/gi, '');
  if (!/<head[^>]*>[\s\S]*<\/head>/i.test(shaped)) shaped = `<head></head>${shaped}`;
  if (!/<body[^>]*>[\s\S]*<\/body>/i.test(shaped))
    shaped = `${shaped.replace(/<\/head>/i, '</head><body>')}</body>`;
  return shaped;
}

function shapeMobi(markup: string): string {
  return markup
    .replace(/<img[^>]*>/g, (tag) => (/recindex=["']?\d/.test(tag) ? tag : ''))
    .replace(/<(video|audio)[^>]*>/g, '');
}

const ENTITIES: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

/** An attribute value as the page's HTML parser will hand it to the link resolver. */
function attributeValue(raw: string): string {
  return raw.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (whole, name: string) => {
    if (name[0] === '#') {
      const code =
        name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    }
    return ENTITIES[name.toLowerCase()] ?? whole;
  });
}

function hrefsOf(markup: string): string[] {
  const out: string[] = [];
  for (const match of markup.matchAll(/\shref\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))/gi)) {
    out.push(attributeValue(match[1] ?? match[2] ?? match[3] ?? ''));
  }
  return out;
}

/** The element id named by a selector the parser gives, such as [id="note3"]. */
function anchorOf(selector: string): string | undefined {
  return /^\[(?:id|name|aid)="([^"]*)"\]$/.exec(selector.trim())?.[1];
}

class Budget {
  private used = 0;
  add(amount: number): void {
    this.used += amount;
    if (this.used > MAX_BUDGET) refuse(MSG.kindleLimit);
  }
}

// Failures of a KF8 part that the older edition of a combined file may not share.
const PART_FAILURES: ReadonlySet<string> = new Set([MSG.kindleMissingChapter, MSG.kindleChapterCount]);

async function decode(bytes: Uint8Array): Promise<KindleResult> {
  checkKindleStructure(bytes);
  const kf8 = isKf8(bytes);
  try {
    return await decodeAs(bytes, kf8);
  } catch (error) {
    // A combined file whose KF8 part the parser cannot read still holds the
    // same book in the older MOBI format; reading that beats refusing it.
    const partFailed = !(error instanceof ConvertError) || PART_FAILURES.has(error.message);
    const older = kf8 && partFailed ? mobiEditionOf(bytes) : undefined;
    if (!older) throw error;
    return decodeAs(older, false);
  }
}

async function decodeAs(bytes: Uint8Array, kf8: boolean): Promise<KindleResult> {
  const parser = (await (kf8 ? initKf8File(bytes) : initMobiFile(bytes))) as unknown as Parser;
  try {
    tolerateChapterShapes(parser, kf8);
    const spine = parser.getSpine();
    if (!Array.isArray(spine) || spine.length === 0 || spine.length > MAX_CHAPTERS)
      refuse(MSG.kindleChapterCount);
    const chapters = new Set(spine.map((chapter) => chapter.id));
    const resolve = (href: string): KindleLink | undefined => {
      let target: { id: string; selector: string } | undefined;
      try {
        target = kf8 ? parser.resolveHref(href) : resolveMobiPosition(spine, href);
      } catch {
        return undefined;
      }
      const anchor = target && anchorOf(target.selector);
      return target && chapters.has(target.id) && anchor !== undefined
        ? { id: target.id, anchor }
        : undefined;
    };

    const budget = new Budget();
    const sections: KindleResult['sections'] = [];
    const links = new Map<string, KindleLink>();
    for (const { id } of spine) {
      let chapter: { html: string } | undefined;
      try {
        chapter = parser.loadChapter(id);
      } catch {
        chapter = undefined;
      }
      if (!chapter || typeof chapter.html !== 'string') refuse(MSG.kindleMissingChapter);
      budget.add(chapter.html.length);
      sections.push({ id, html: chapter.html });
      for (const href of hrefsOf(chapter.html)) {
        if (links.has(href)) continue;
        const link = resolve(href);
        if (link) links.set(href, link);
      }
    }

    const toc: KindleTocEntry[] = [];
    const walk = (items: TocItem[] | undefined, depth: number) => {
      for (const item of items ?? []) {
        const link = typeof item.href === 'string' ? resolve(item.href) : undefined;
        if (link) toc.push({ ...link, label: String(item.label ?? ''), depth });
        if (depth < MAX_TOC_DEPTH) walk(item.children, depth + 1);
      }
    };
    walk(parser.getToc(), 0);

    let coverUrl = '';
    try {
      coverUrl = parser.getCoverImage();
    } catch {
      coverUrl = '';
    }
    const images = new Map<string, Uint8Array>();
    for (const [url, blob] of produced) {
      if (!IMAGE_TYPES.has(blob.type)) continue;
      budget.add(blob.size);
      images.set(url, new Uint8Array(await blob.arrayBuffer()));
    }
    const cover = coverUrl ? images.get(coverUrl) : undefined;
    if (cover) images.delete(coverUrl);

    const metadata = parser.getMetadata();
    const authors = Array.isArray(metadata.author) ? metadata.author : [];
    return {
      format: kf8 ? 'AZW3' : 'MOBI',
      title: String(metadata.title ?? ''),
      author: authors.map(String).join(', '),
      // The parser names a language it cannot tell "unknown", which reads as a tag.
      language:
        typeof metadata.language === 'string' && metadata.language !== 'unknown' ? metadata.language : '',
      sections,
      toc,
      links,
      images,
      cover,
    };
  } finally {
    try {
      parser.destroy();
    } catch {
      // Releasing is best effort; the worker ends right after.
    }
    for (const url of produced.keys()) URL.revokeObjectURL(url);
    produced.clear();
  }
}

self.onmessage = async (event: MessageEvent<Uint8Array>) => {
  let reply: KindleReply;
  try {
    reply = { result: await decode(event.data) };
  } catch (error) {
    // The parser's own failures (type errors on damaged records and the like)
    // are not sentences for a reader.
    reply = { error: error instanceof ConvertError ? error.message : MSG.kindleUndecodable };
  }
  const transfer: ArrayBuffer[] = [];
  if ('result' in reply) {
    for (const data of reply.result.images.values()) transfer.push(data.buffer as ArrayBuffer);
    if (reply.result.cover) transfer.push(reply.result.cover.buffer as ArrayBuffer);
  }
  postMessage(reply, { transfer });
};
