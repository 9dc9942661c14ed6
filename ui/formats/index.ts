export { convertBook } from './book';
export { convertBookHere, previewSection } from './convert';
export type { BookDocument, BookSection, TocEntry } from './document';
export { ConvertError } from './errors';
export { buildComicBook } from './comic';
export { sanitize, type BookLink, type Resolvers, type Sanitized } from './sanitize';
export { sniffImage, imageDataUrl } from './sniff';
export { parseXml } from './xml';
