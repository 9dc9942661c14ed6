// Loaded on demand: `await import('../pdf')`.
export { openPdf, TextLayer, MAX_IMAGE_PIXELS } from './open-pdf';
export type { PDFDocumentProxy, PDFDocumentLoadingTask, PDFPageProxy } from './open-pdf';
export { readPdfInfo, PDF_OPEN_LIMIT_MS, type PdfInfo } from './pdf-info';
export { describePdfFailure, describePdfReadingFailure } from './pdf-errors';
