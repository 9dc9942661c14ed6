// The cover worker's side of the cover maker: decodes the stored file, finds
// its cover picture and shrinks it, or (in the PDF worker) draws a PDF's first
// page at the thumbnail's size. Nothing it reads outlives the job; only the
// small JPEG goes back.
import { decodeBase64 } from '../../kit/base64';
import type { CoverJob, CoverReply, PictureJob } from './cover-protocol';
import { findCover, pictureOf } from './find-cover';
import { jpegDataUrl, thumbnail, type CoverBox } from './thumbnail';

/** Draws a PDF's first page inside the box as a JPEG; throws on a damaged or locked PDF. */
export type DrawPdf = (bytes: Uint8Array, box: CoverBox) => Promise<Blob | null>;

async function coverOf(work: CoverJob | PictureJob, drawPdf: DrawPdf | undefined): Promise<string | null> {
  if ('picture' in work) {
    const image = pictureOf(work.picture);
    return image ? thumbnail(image, work.box) : null;
  }
  const bytes = decodeBase64(work.data);
  if (work.extension === 'pdf') {
    if (!drawPdf) throw new Error('PDF covers are drawn in the PDF cover worker');
    const page = await drawPdf(bytes, work.box).catch(() => null);
    // A damaged or locked PDF has no cover; opening it says why.
    return page ? jpegDataUrl(page) : null;
  }
  const image = findCover(bytes, work.extension);
  return image ? thumbnail(image, work.box) : null;
}

/** Answers the cover maker's jobs on this worker's port. */
export function serveCovers(drawPdf?: DrawPdf): void {
  self.onmessage = async (event: MessageEvent<unknown>) => {
    const work = event.data as Partial<CoverJob & PictureJob> | null;
    // Only cover jobs: the PDF library's own messages on this port are not ours.
    if (typeof work?.job !== 'number' || !work.box) return;
    let reply: CoverReply;
    try {
      reply = { job: work.job, cover: await coverOf(work as CoverJob | PictureJob, drawPdf) };
    } catch (error) {
      // A picture the engine cannot decode after all: the book gets a drawn cover.
      reply = { job: work.job, error: error instanceof Error ? error.message : String(error) };
    }
    postMessage(reply);
  };
}
