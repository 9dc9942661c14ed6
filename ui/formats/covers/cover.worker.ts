// Makes cover thumbnails away from the window's thread: decodes the stored
// file, finds its cover picture and shrinks it. Nothing it reads outlives the
// job; only the small JPEG goes back.
import { decodeBase64 } from '../../kit/base64';
import type { CoverJob, CoverReply, PictureJob } from './cover-protocol';
import { findCover, pictureOf } from './find-cover';
import { thumbnail } from './thumbnail';

self.onmessage = async (event: MessageEvent<CoverJob | PictureJob>) => {
  const { job, box } = event.data;
  let reply: CoverReply;
  try {
    const image =
      'picture' in event.data
        ? pictureOf(event.data.picture)
        : findCover(decodeBase64(event.data.data), event.data.extension);
    reply = { job, cover: image ? await thumbnail(image, box) : null };
  } catch (error) {
    // A picture the engine cannot decode after all: the book gets a drawn cover.
    reply = { job, error: error instanceof Error ? error.message : String(error) };
  }
  postMessage(reply);
};
