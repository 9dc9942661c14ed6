/**
 * The one error type conversion throws on purpose. Its message is a complete
 * sentence the user sees unchanged; anything else escaping a converter is a
 * fault of ours and is turned into `ConvertError` with `cause` set, so tests can
 * tell deliberate refusals from accidents.
 */
export class ConvertError extends Error {
  override readonly name = 'ConvertError';
}

export const MSG = {
  size: 'Choose non-empty books up to 8 MiB each',
  unsupported: 'Unsupported book format. Convert this file to EPUB or PDF first.',
  encoding: 'This text uses an unsupported character encoding. Try a UTF-8 or UTF-16 copy.',
  zipLimit: 'This archive exceeds 32 MiB expanded or 2,000 entries',
  zipPath: 'Invalid archive path',
  zipDamaged: 'This archive is damaged or uses an unsupported compression method. Try a fresh copy.',
  xmlEntities: 'Documents with XML entities are not supported',
  xmlInvalid: 'This book contains invalid XML',
  externalResource: 'Unsupported external book resource',
  bookPath: 'Invalid book path',
  chapterSize: 'This chapter exceeds the 8 MiB reading limit',
  chapterComplex: 'This chapter is too complex to read',
  chapterImages: 'This illustrated chapter exceeds the reading limit',
  bookLimit: 'This book exceeds the reading limit',
  epubIncomplete: 'This EPUB is incomplete or protected',
  epubNoPackage: 'No EPUB package found',
  epubMissingChapter: 'Missing EPUB chapter',
  epubNoChapters: 'No readable EPUB chapters found',
  epubDrm: 'This EPUB is DRM protected. Import a DRM-free copy.',
  fb2NoChapters: 'No readable FB2 chapters found',
  docxIncomplete: 'This DOCX document is incomplete',
  odtIncomplete: 'This ODT document is incomplete',
  rtfNot: 'This is not an RTF document',
  rtfComplex: 'This RTF document is too complex',
  rtfGroups: 'Invalid RTF groups',
  rtfChar: 'Invalid RTF character',
  rtfBinary: 'Invalid RTF binary data',
  comicNoPages: 'No supported comic pages found. Use PNG, JPEG, GIF or WebP images.',
  comicTimeout: 'This comic archive took too long to decode. Convert it to CBZ first.',
  comicEncrypted: 'Unlock this password-protected archive before importing it.',
  comicEntries: 'Comic archives support up to 2,000 entries',
  comicPath: 'Invalid comic archive path',
  comicDuplicate: 'Duplicate comic archive path',
  comicPageSize: 'Comic pages must be at most 8 MiB each',
  comicExpansion: 'This comic archive exceeds the 32 MiB expansion limit',
  comicReadingLimit: 'This comic archive exceeds the reading limit',
  comicUnreadable: 'Could not open this comic archive. Convert it to CBZ first.',
  kindleNotBook: 'This is not a MOBI or KF8 book',
  kindleRecordTable: 'Invalid Kindle record table',
  kindleRecordOffset: 'Invalid Kindle record offset',
  kindleDrm: 'This Kindle book is DRM protected. Import a DRM-free copy.',
  kindleLimit: 'This Kindle book exceeds the reading limit',
  kindleUnsupported: 'This file is not a supported MOBI/KF8 book. Convert it to EPUB first.',
  kindleMetadata: 'Invalid Kindle metadata',
  kindleChapterCount: 'Invalid Kindle chapter count',
  kindleMissingChapter: 'Missing Kindle chapter',
  kindleNoSections: 'This Kindle book has no readable sections',
  kindleTimeout: 'This Kindle book took too long to decode. Convert it to EPUB first.',
  kindleUndecodable: 'Could not decode this Kindle book. Convert it to EPUB first.',
  kindleFailed: 'Could not decode this Kindle book',
  unexpected: 'This book could not be read. Try a fresh copy of the file.',
} as const;

export function fail(message: string): never {
  throw new ConvertError(message);
}
