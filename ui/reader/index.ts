export {
  convertBook,
  ConvertError,
  registerReader,
  sanitize,
  sniffImage,
  type BookDocument,
  type BookSection,
  type TocEntry,
} from './convert';
