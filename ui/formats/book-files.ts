// Which files the library takes as books, and how each is labelled when it is
// stored. The extension decides everything: the content is only looked at by
// the converters, later.
import type { Attachment, Notebook } from '../records';

export const BOOK_EXTENSIONS = [
  'pdf',
  'epub',
  'mobi',
  'azw',
  'azw3',
  'kf8',
  'prc',
  'fb2',
  'fbz',
  'cbz',
  'cbr',
  'cb7',
  'cbt',
  'zip',
  'txt',
  'text',
  'md',
  'markdown',
  'html',
  'htm',
  'xhtml',
  'rtf',
  'docx',
  'odt',
] as const;

export type BookExtension = (typeof BOOK_EXTENSIONS)[number];

export const KINDLE_EXTENSIONS: ReadonlySet<string> = new Set(['mobi', 'azw', 'azw3', 'kf8', 'prc']);

/** Formats whose sections are pages rather than chapters. */
export const PAGED_FORMATS: ReadonlySet<string> = new Set(['pdf', 'cbz', 'cbr', 'cb7', 'cbt']);

export const FORMAT_LIST_TEXT =
  'PDF, EPUB, MOBI/AZW/AZW3, FB2, CBZ/CBR/CB7/CBT, TXT, Markdown, HTML, RTF, DOCX and ODT';

/** The `accept` value of the file picker. */
export const ACCEPT_LIST = BOOK_EXTENSIONS.map((ext) => `.${ext}`).join(',');

const supported: ReadonlySet<string> = new Set(BOOK_EXTENSIONS);

const MEDIA_TYPES: Readonly<Record<BookExtension, string>> = {
  pdf: 'application/pdf',
  epub: 'application/epub+zip',
  fb2: 'application/xml',
  html: 'text/html',
  htm: 'text/html',
  xhtml: 'application/xhtml+xml',
  txt: 'text/plain',
  text: 'text/plain',
  md: 'text/markdown',
  markdown: 'text/markdown',
  rtf: 'application/rtf',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  odt: 'application/vnd.oasis.opendocument.text',
  cbz: 'application/vnd.comicbook+zip',
  cbr: 'application/vnd.comicbook-rar',
  cb7: 'application/x-7z-compressed',
  cbt: 'application/x-tar',
  fbz: 'application/zip',
  zip: 'application/zip',
  mobi: 'application/x-mobipocket-ebook',
  prc: 'application/x-mobipocket-ebook',
  azw: 'application/vnd.amazon.ebook',
  azw3: 'application/vnd.amazon.ebook',
  kf8: 'application/vnd.amazon.ebook',
};

/** The text after the last dot, lower-cased; empty when the name has no dot. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

export function isBookExtension(ext: string): ext is BookExtension {
  return supported.has(ext);
}

export function isBookFileName(name: string): boolean {
  return isBookExtension(extensionOf(name));
}

export function mediaTypeFor(ext: BookExtension): string {
  return MEDIA_TYPES[ext];
}

/** The file name without its last extension: the title a book starts with. */
export function workingTitle(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? name : name.slice(0, dot);
}

/** The first stored book file of each book. */
export function bookFiles(notebook: Notebook | undefined): Map<string, Attachment> {
  const files = new Map<string, Attachment>();
  for (const entry of notebook?.attachments ?? []) {
    if (!files.has(entry.note) && isBookFileName(entry.name)) files.set(entry.note, entry);
  }
  return files;
}
