// The cover worker that draws PDFs. The PDF library is part of the worker's
// own code, so it is fetched and parsed as the worker starts (once the library
// shows PDFs) rather than on a first message after the start: in WebKitGTK
// each step of a worker's loading waits on the window's thread, busy drawing
// the library just then. The standard fonts most PDFs name without embedding
// them are fetched meanwhile.
import { drawFirstPage, prefetchCommonFonts } from '../pdf/pdf-first-page';
import { serveCovers } from './cover-jobs';

serveCovers(drawFirstPage);
prefetchCommonFonts();
