// The first page of a PDF, drawn small for its cover. The library parses in
// its own worker; the drawing runs here in slices of a few milliseconds, as
// the library schedules it, so the window stays responsive.
import { openPdf } from './open-pdf';

export const PDF_COVER_LIMIT_MS = 15_000;

export interface PdfCoverBox {
  width: number;
  height: number;
}

/** A JPEG of page 1 fitted inside `box`, as a data URL; null when the first page cannot be drawn. */
export async function renderPdfCover(bytes: Uint8Array, box: PdfCoverBox): Promise<string | null> {
  const task = openPdf(bytes.slice());
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<null>((resolve) => {
    timer = setTimeout(() => resolve(null), PDF_COVER_LIMIT_MS);
  });
  const draw = async (): Promise<string | null> => {
    const doc = await task.promise;
    const page = await doc.getPage(1);
    const natural = page.getViewport({ scale: 1 });
    if (!(natural.width > 0 && natural.height > 0)) return null;
    const scale = Math.min(box.width / natural.width, box.height / natural.height);
    const viewport = page.getViewport({ scale });
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.floor(viewport.width));
    canvas.height = Math.max(1, Math.floor(viewport.height));
    const context = canvas.getContext('2d');
    if (!context) return null;
    await page.render({ canvasContext: context, canvas, viewport, background: '#ffffff' }).promise;
    return canvas.toDataURL('image/jpeg', 0.85);
  };
  try {
    return await Promise.race([draw(), limit]);
  } catch {
    // A damaged or locked PDF has no cover; opening it says why.
    return null;
  } finally {
    clearTimeout(timer);
    task.promise.catch(() => undefined);
    await task.destroy().catch(() => undefined);
  }
}
