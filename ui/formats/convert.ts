import { convertDocx, convertOdt } from './office';
import { buildComicBook } from './comic';
import { decodeText, decodeWindows1252 } from './decode';
import { type BookDocument, type BookSection, finishDocument } from './document';
import { convertEpub } from './epub';
import { ConvertError, fail, MSG } from './errors';
import { convertFb2 } from './fb2';
import { convertHtml } from './html';
import { readComicArchive } from './archive/read';
import { KINDLE_EXTENSIONS } from './book-files';
import { convertKindle } from './kindle/convert';
import { readKindle } from './kindle/read';
import { rtfToText } from './rtf';
import { convertText, previewText, type TextPreview } from './text';
import { readZipNative, type ZipFiles } from './zip';

const MAX_BOOK_BYTES = 8_388_608;
const ZIP_BASED = new Set(['epub', 'fbz', 'cbz', 'zip', 'docx', 'odt']);
const TEXT = new Set(['txt', 'text', 'md', 'markdown', 'rtf']);
const HTML = new Set(['html', 'htm', 'xhtml']);
const COMIC_ARCHIVES = new Set(['cbr', 'cb7', 'cbt']);

/** Reads a ZIP-based book's entries; may run elsewhere, must give what `readZip` gives. */
export type ZipReader = (bytes: Uint8Array) => ZipFiles | Promise<ZipFiles>;

async function convertZip(bytes: Uint8Array, unzip: ZipReader): Promise<BookDocument> {
  const files = await unzip(bytes);
  // What the archive holds decides, not its name: a .zip of an EPUB's files is an EPUB.
  if (files.has('META-INF/container.xml')) return convertEpub(files);
  if (files.has('word/document.xml')) return convertDocx(files);
  if (files.has('content.xml')) return convertOdt(files);
  const fb2 = [...files.keys()].filter((name) => name.toLowerCase().endsWith('.fb2'));
  if (fb2.length === 1) return convertFb2(decodeText(files.get(fb2[0] as string) as Uint8Array));
  return buildComicBook(files, 'CBZ');
}

export function isZipBased(extension: string): boolean {
  return ZIP_BASED.has(extension);
}

async function dispatch(bytes: Uint8Array, extension: string, unzip: ZipReader): Promise<BookDocument> {
  if (ZIP_BASED.has(extension)) return finishDocument(await convertZip(bytes, unzip));
  // RAR, 7-Zip and tar comics are bounded by their own reader (entries, real
  // expanded sizes); only the default contents apply.
  if (COMIC_ARCHIVES.has(extension)) {
    const files = await readComicArchive(bytes);
    return finishDocument(await buildComicBook(files, extension.toUpperCase()), false);
  }
  if (KINDLE_EXTENSIONS.has(extension))
    return finishDocument(await convertKindle(await readKindle(bytes)), false);
  if (extension === 'rtf')
    return finishDocument(await convertText(rtfToText(decodeWindows1252(bytes)), extension));
  if (extension === 'fb2') return finishDocument(await convertFb2(decodeText(bytes)));
  if (HTML.has(extension)) return finishDocument(convertHtml(decodeText(bytes)));
  if (TEXT.has(extension))
    return finishDocument(await convertText(decodeText(bytes), extension, previews.get(bytes)));
  return fail(MSG.unsupported);
}

// Sections converted ahead by `previewSection`, by the very bytes they came from.
const previews = new WeakMap<Uint8Array, TextPreview>();
const PREVIEWED = new Set(['txt', 'text', 'md', 'markdown']);

/**
 * Converts one section of a long plain-text or Markdown book (1-based, as a
 * reading position counts) ahead of the rest, so that a reader can show the
 * place it opens at while the rest is converted; converting the same bytes in
 * full then takes this section as it is. Null for other formats, for a text
 * of one section, and for anything the full conversion would refuse: that
 * conversion says why.
 */
export function previewSection(
  bytes: Uint8Array,
  extension: string,
  section: number,
): { section: BookSection; number: number; total: number } | null {
  const ext = normalExtension(extension);
  if (!PREVIEWED.has(ext) || bytes.length < 1 || bytes.length > MAX_BOOK_BYTES) return null;
  try {
    const preview = previewText(decodeText(bytes), ext, section - 1);
    if (!preview) return null;
    previews.set(bytes, preview);
    return { section: preview.section, number: preview.index + 1, total: preview.total };
  } catch {
    return null;
  }
}

export function normalExtension(extension: string): string {
  return extension.toLowerCase().replace(/^\./, '');
}

/**
 * Converts a book file into a book document on the calling thread. Every
 * refusal is a `ConvertError` with the sentence to show; an unexpected fault
 * is reported the same way (with `cause`), never as a raw engine message.
 */
export async function convertBookHere(
  bytes: Uint8Array,
  extension: string,
  unzip: ZipReader = readZipNative,
): Promise<BookDocument> {
  const ext = normalExtension(extension);
  if (bytes.length < 1 || bytes.length > MAX_BOOK_BYTES) fail(MSG.size);
  try {
    return await dispatch(bytes, ext, unzip);
  } catch (error) {
    if (error instanceof ConvertError) throw error;
    throw new ConvertError(MSG.unexpected, { cause: error });
  }
}
