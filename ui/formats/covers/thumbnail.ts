// Shrinks a cover picture to the size the library shows it at, as a small
// JPEG held only in memory. Runs wherever OffscreenCanvas does (the cover
// worker in both engines).

import { encodeBase64 } from '../../kit/base64';
import type { CoverImage } from './find-cover';

/** The box a thumbnail fits in, in device pixels. */
export interface CoverBox {
  width: number;
  height: number;
}

const QUALITY = 0.85;

/** The size that fits `width` × `height` inside `box`, never enlarged, at least 1 × 1. */
export function fitInside(width: number, height: number, box: CoverBox): { width: number; height: number } {
  const scale = Math.min(1, box.width / width, box.height / height);
  return {
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
  };
}

/** The thumbnail as a `data:` URL of a JPEG. */
export async function thumbnail(image: CoverImage, box: CoverBox): Promise<string> {
  const size = fitInside(image.width, image.height, box);
  const source = new Blob([image.bytes as Uint8Array<ArrayBuffer>], { type: image.type });
  // The engine's own resampling gives a far smoother result than one drawImage
  // from a picture many times larger.
  const bitmap = await createImageBitmap(source, {
    resizeWidth: size.width,
    resizeHeight: size.height,
    resizeQuality: 'high',
  });
  try {
    const canvas = new OffscreenCanvas(size.width, size.height);
    // In memory: it is read back at once for the JPEG (see drawFirstPage).
    const context = canvas.getContext('2d', { willReadFrequently: true });
    if (!context) throw new Error('No 2D canvas for covers');
    // JPEG has no transparency: a transparent cover sits on white, as on paper.
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, size.width, size.height);
    context.drawImage(bitmap, 0, 0, size.width, size.height);
    return jpegDataUrl(await canvas.convertToBlob({ type: 'image/jpeg', quality: QUALITY }));
  } finally {
    bitmap.close();
  }
}

/** A JPEG as the `data:` URL the library shows. */
export async function jpegDataUrl(jpeg: Blob): Promise<string> {
  return `data:image/jpeg;base64,${encodeBase64(new Uint8Array(await jpeg.arrayBuffer()))}`;
}
