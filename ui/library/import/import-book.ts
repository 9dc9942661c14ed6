// Importing one file: checks, de-duplication, details and title, conversion or
// PDF reading, and the single operation that stores record and file together.
import { defaultDetails, type BookDetails } from '../../records';
import {
  attachmentIdFor,
  buildAttachment,
  cutText,
  MAX_BOOK_BYTES,
  MAX_LIBRARY_BYTES,
  sha256Hex,
  type BookAttachment,
} from './attachment';
import { extensionOf, isBookExtension, workingTitle, type BookExtension } from '../../formats/book-files';
import { errorMessage, mapImportMessage, MSG } from '../../formats/messages';

export const MAX_TITLE_LENGTH = 200;
export const MAX_DETAIL_LENGTH = 300;

/** The file as the picker, a drop or a folder hands it over. */
export interface ImportFile {
  readonly name: string;
  readonly size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
  /** Set for files chosen with a folder picker: "Folder/sub/name.epub". */
  readonly webkitRelativePath?: string;
}

/** What import needs from a converted book document. */
export interface ConvertedBook {
  title?: string;
  author?: string;
  sections: ReadonlyArray<{ text: string }>;
}

export interface PdfSummary {
  pages: number;
  title: string;
  author: string;
}

// A type alias rather than an interface, so that it is also a plain record of arguments.
export type BookImportArgs = {
  id: string;
  title: string;
  body: string;
  details: BookDetails;
  asset: BookAttachment;
};

export interface ImportEnvironment {
  /** The stored files as the library holds them right now. */
  attachments(): ReadonlyArray<{ id: string; size: number }>;
  /** Runs `kavra.book.import`; rejects with the operation's refusal. */
  dispatch(operation: 'kavra.book.import', args: BookImportArgs): Promise<unknown>;
  convertBook(bytes: Uint8Array, extension: string): Promise<ConvertedBook>;
  /** Defaults to the on-demand PDF module. */
  readPdf?(bytes: Uint8Array): Promise<PdfSummary>;
  now?(): Date;
  newRecordId?(): string;
}

export type ImportOutcome = { kind: 'imported'; id: string; title: string } | { kind: 'duplicate' };

/** A failure whose message is the sentence the user sees. */
export class ImportError extends Error {
  constructor(message: string, options?: ErrorOptions) {
    super(message, options);
    this.name = 'ImportError';
  }
}

async function defaultReadPdf(bytes: Uint8Array): Promise<PdfSummary> {
  const { readPdfInfo } = await import('../../formats/pdf');
  return readPdfInfo(bytes);
}

const TEXT_BODY_EXTENSIONS: ReadonlySet<string> = new Set(['txt', 'md', 'markdown']);

function positiveCount(n: number): string {
  return Number.isInteger(n) && n >= 1 && n <= 9_999_999 ? String(n) : '';
}

interface Learned {
  title: string;
  author: string;
  pages: number;
  body: string;
}

async function learnFromFile(
  ext: BookExtension,
  bytes: Uint8Array,
  env: ImportEnvironment,
  fallbackTitle: string,
): Promise<Learned> {
  if (ext === 'pdf') {
    let info: PdfSummary;
    try {
      info = await (env.readPdf ?? defaultReadPdf)(bytes);
    } catch (error) {
      throw new ImportError(mapImportMessage(errorMessage(error, MSG.couldNotImport)), { cause: error });
    }
    return {
      title: info.title.trim() || fallbackTitle,
      author: cutText(info.author, MAX_DETAIL_LENGTH),
      pages: info.pages,
      body: '',
    };
  }
  let doc: ConvertedBook;
  try {
    // Converters may hand the buffer to a worker; the stored copy is made from ours.
    doc = await env.convertBook(bytes.slice(), ext);
  } catch (error) {
    throw new ImportError(mapImportMessage(errorMessage(error, MSG.couldNotImport)), { cause: error });
  }
  return {
    title: doc.title?.trim() || fallbackTitle,
    author: cutText((doc.author ?? '').trim(), MAX_DETAIL_LENGTH),
    pages: doc.sections.length,
    body: TEXT_BODY_EXTENSIONS.has(ext) ? (doc.sections[0]?.text ?? '') : '',
  };
}

/**
 * Imports one file. Resolves with what happened; rejects with an ImportError
 * whose message is ready to show.
 */
export async function importBook(file: ImportFile, env: ImportEnvironment): Promise<ImportOutcome> {
  const ext = extensionOf(file.name);
  if (!isBookExtension(ext)) throw new ImportError(MSG.unsupported);
  if (file.size < 1 || file.size > MAX_BOOK_BYTES) throw new ImportError(MSG.size);

  let bytes: Uint8Array<ArrayBuffer>;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    throw new ImportError(errorMessage(error, MSG.couldNotImport), { cause: error });
  }
  // The file may have changed between picking and reading.
  if (bytes.byteLength < 1 || bytes.byteLength > MAX_BOOK_BYTES) throw new ImportError(MSG.size);

  const assetId = attachmentIdFor(await sha256Hex(bytes));
  if (env.attachments().some((stored) => stored.id === assetId)) return { kind: 'duplicate' };

  const learned = await learnFromFile(ext, bytes, env, workingTitle(file.name));
  const details: BookDetails = {
    ...defaultDetails(),
    author: learned.author,
    pages: positiveCount(learned.pages),
    source: cutText(file.name, MAX_DETAIL_LENGTH),
  };

  const id = env.newRecordId?.() ?? `note:${crypto.randomUUID()}`;
  const asset = buildAttachment({
    id: assetId,
    note: id,
    fileName: file.name,
    ext,
    bytes,
    added: env.now?.() ?? new Date(),
  });

  const stored = env.attachments();
  // A concurrent import in another window may have stored the same file meanwhile.
  if (stored.some((entry) => entry.id === assetId)) return { kind: 'duplicate' };
  const used = stored.reduce((sum, entry) => sum + entry.size, 0);
  if (used + asset.size > MAX_LIBRARY_BYTES) throw new ImportError(MSG.allowance);

  const title = cutText(learned.title.trim(), MAX_TITLE_LENGTH);
  try {
    await env.dispatch('kavra.book.import', { id, title, body: learned.body, details, asset });
  } catch (error) {
    throw new ImportError(errorMessage(error, MSG.couldNotImport), { cause: error });
  }
  return { kind: 'imported', id, title };
}
