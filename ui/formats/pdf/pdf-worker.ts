// The PDF library's worker as the application starts it: what the library
// expects of the engine is installed first (imports run in order), then the
// library's own worker code, which answers the page on the worker's port.
import './install-stream-iteration';
import 'pdfjs-dist/build/pdf.worker.min.mjs';
