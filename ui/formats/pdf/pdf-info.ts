// What import learns from a PDF: its page count and the Title and Author of
// its information dictionary.
import { openPdf } from './open-pdf';
import { describePdfFailure, PdfTimeoutError } from './pdf-errors';

export const PDF_OPEN_LIMIT_MS = 30_000;

export interface PdfInfo {
  pages: number;
  title: string;
  author: string;
}

function infoText(info: unknown, key: string): string {
  if (!info || typeof info !== 'object') return '';
  const value = (info as Record<string, unknown>)[key];
  return typeof value === 'string' ? value : '';
}

/** Fails with the import sentence for timeouts, passwords and damaged files. */
export async function readPdfInfo(bytes: Uint8Array, limitMs = PDF_OPEN_LIMIT_MS): Promise<PdfInfo> {
  const task = openPdf(bytes.slice());
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new PdfTimeoutError()), limitMs);
  });
  try {
    const doc = await Promise.race([task.promise, limit]);
    const { info } = await Promise.race([doc.getMetadata(), limit]);
    return { pages: doc.numPages, title: infoText(info, 'Title'), author: infoText(info, 'Author') };
  } catch (error) {
    throw new Error(describePdfFailure(error), { cause: error });
  } finally {
    clearTimeout(timer);
    // A task destroyed while the worker still parses rejects its promise;
    // that rejection is the expected end of a timed-out open.
    task.promise.catch(() => undefined);
    await task.destroy().catch(() => undefined);
  }
}
