// A library of stored files in memory, with the operation's own refusals, for
// the import tests. The converters and the PDF reader are real elsewhere; here
// each test says what its file converts to.
import type { BookImportArgs, ConvertedBook, ImportFile, PdfSummary } from './import-book';
import type { QueueEnvironment } from './import-queue';

export function bookFile(
  name: string,
  content: string | Uint8Array | number,
  relativePath?: string,
): ImportFile {
  const bytes =
    typeof content === 'number'
      ? new Uint8Array(content)
      : typeof content === 'string'
        ? new TextEncoder().encode(content)
        : content;
  const file = new File([bytes as Uint8Array<ArrayBuffer>], name);
  if (relativePath) Object.defineProperty(file, 'webkitRelativePath', { value: relativePath });
  return file;
}

/** A file whose size is claimed without the bytes behind it. */
export function sizedFile(name: string, size: number): ImportFile {
  return { name, size, arrayBuffer: () => Promise.resolve(new ArrayBuffer(size)) };
}

export interface FakeLibrary extends QueueEnvironment {
  readonly imports: BookImportArgs[];
  readonly stored: { id: string; size: number }[];
  folder: string | null;
  isReady: boolean;
  refuse: string | null;
}

export function fakeLibrary(
  convert: (bytes: Uint8Array, ext: string) => Promise<ConvertedBook> = async () => ({
    sections: [{ text: '' }],
  }),
  readPdf?: (bytes: Uint8Array) => Promise<PdfSummary>,
): FakeLibrary {
  const lib: FakeLibrary = {
    imports: [],
    stored: [],
    folder: null,
    isReady: true,
    refuse: null,
    ready: () => lib.isReady,
    setImportFolder: (name) => {
      lib.folder = name;
    },
    attachments: () => lib.stored,
    dispatch: async (_op, args) => {
      await Promise.resolve();
      if (lib.refuse) throw Object.assign(new Error(lib.refuse), { code: 'invalid' });
      if (lib.stored.some((entry) => entry.id === args.asset.id))
        throw new Error('This book is already in your library');
      lib.imports.push(args);
      lib.stored.push({ id: args.asset.id, size: args.asset.size });
    },
    convertBook: convert,
    now: () => new Date('2026-12-01T10:00:00Z'),
  };
  if (readPdf) lib.readPdf = readPdf;
  return lib;
}
