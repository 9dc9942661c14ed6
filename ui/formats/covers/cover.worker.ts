// Makes cover thumbnails away from the window's thread: decodes the stored
// file, finds its cover picture and shrinks it, or draws a PDF's first page at
// the thumbnail's size. Nothing it reads outlives the job; only the small JPEG
// goes back.
import { decodeBase64 } from '../../kit/base64';
import type { CoverJob, CoverReply, PictureJob, WarmJob } from './cover-protocol';
import { findCover, pictureOf } from './find-cover';
import { jpegDataUrl, thumbnail } from './thumbnail';

const loadPdf = () => import('../pdf/pdf-first-page');

async function coverOf(work: CoverJob | PictureJob): Promise<string | null> {
  if ('picture' in work) {
    const image = pictureOf(work.picture);
    return image ? thumbnail(image, work.box) : null;
  }
  const bytes = decodeBase64(work.data);
  if (work.extension === 'pdf') {
    // The PDF library is loaded into this worker ahead (WarmJob) or with the first PDF it gets.
    const { drawFirstPage } = await loadPdf();
    const page = await drawFirstPage(bytes, work.box).catch(() => null);
    // A damaged or locked PDF has no cover; opening it says why.
    return page ? jpegDataUrl(page) : null;
  }
  const image = findCover(bytes, work.extension);
  return image ? thumbnail(image, work.box) : null;
}

self.onmessage = async (event: MessageEvent<CoverJob | PictureJob | WarmJob | unknown>) => {
  if ((event.data as Partial<WarmJob> | null)?.warm === 'pdf') {
    // The fonts most PDFs name without embedding them come while the library loads.
    void loadPdf().then(
      ({ prefetchCommonFonts }) => prefetchCommonFonts(),
      () => undefined,
    );
    return;
  }
  const work = event.data as Partial<CoverJob & PictureJob> | null;
  // Only cover jobs: the PDF library's own messages on this port are not ours.
  if (typeof work?.job !== 'number' || !work.box) return;
  let reply: CoverReply;
  try {
    reply = { job: work.job, cover: await coverOf(work as CoverJob | PictureJob) };
  } catch (error) {
    // A picture the engine cannot decode after all: the book gets a drawn cover.
    reply = { job: work.job, error: error instanceof Error ? error.message : String(error) };
  }
  postMessage(reply);
};
