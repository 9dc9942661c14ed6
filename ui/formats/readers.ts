import type { BookDocument } from './document';

/** Decoders for formats that live outside this folder (comic archives, Kindle books). */
export type ExternalReader = (bytes: Uint8Array, extension: string) => Promise<BookDocument>;

const readers = new Map<string, ExternalReader>();

export const COMIC_ARCHIVE_EXTENSIONS = ['cbr', 'cb7', 'cbt'] as const;
export const KINDLE_EXTENSIONS = ['mobi', 'azw', 'azw3', 'kf8', 'prc'] as const;

const NOT_YET: Record<string, string> = {
  cbr: 'RAR comic archives cannot be opened yet.',
  cb7: '7-Zip comic archives cannot be opened yet.',
  cbt: 'Tar comic archives cannot be opened yet.',
};
const KINDLE_NOT_YET = 'Kindle books cannot be opened yet.';

/** Lets the comic-archive and Kindle readers plug into the one conversion entry point. */
export function registerReader(extensions: readonly string[], reader: ExternalReader): void {
  for (const extension of extensions) readers.set(extension, reader);
}

export function readerFor(extension: string): ExternalReader | undefined {
  return readers.get(extension);
}

export function notYetMessage(extension: string): string | undefined {
  if (extension in NOT_YET) return NOT_YET[extension];
  return (KINDLE_EXTENSIONS as readonly string[]).includes(extension) ? KINDLE_NOT_YET : undefined;
}
