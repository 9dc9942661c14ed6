// Loaded on demand: `await import('../pdf')`.
export { openPdf, TextLayer, MAX_IMAGE_PIXELS } from './openPdf';
export type { PDFDocumentProxy, PDFDocumentLoadingTask, PDFPageProxy } from './openPdf';
export { readPdfInfo, PDF_OPEN_LIMIT_MS, type PdfInfo } from './pdfInfo';
export { describePdfFailure } from './pdfErrors';
