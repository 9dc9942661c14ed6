// The PDF module in the real engine, with its module worker: page count and
// information dictionary, the 30-second limit, and damaged files.
import { describe, expect, it } from 'vitest';
import { MSG } from '../messages';
import { readPdfInfo } from './pdf-info';

/** A small, well-formed PDF with a correct cross-reference table. */
function makePdf(pages: number, info: string): Uint8Array<ArrayBuffer> {
  const kids = Array.from({ length: pages }, (_, i) => `${i + 4} 0 R`).join(' ');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    `<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`,
    info,
    ...Array.from({ length: pages }, () => '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>'),
  ];
  let text = '%PDF-1.4\n';
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(text.length);
    text += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) text += `${String(offset).padStart(10, '0')} 00000 n \n`;
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R /Info 3 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return new TextEncoder().encode(text);
}

describe('reading a PDF for import', () => {
  it('gives the page count, Title and Author, and leaves the caller its bytes', async () => {
    const bytes = makePdf(3, '<< /Title (The Voyage Out) /Author (Virginia Woolf) >>');
    await expect(readPdfInfo(bytes)).resolves.toEqual({
      pages: 3,
      title: 'The Voyage Out',
      author: 'Virginia Woolf',
    });
    expect(bytes.byteLength).toBeGreaterThan(0);
  });

  it('reads a missing information dictionary as empty texts', async () => {
    await expect(readPdfInfo(makePdf(1, '<< >>'))).resolves.toEqual({ pages: 1, title: '', author: '' });
  });

  it.each([
    ['a file with no PDF inside', new TextEncoder().encode('Just some text, no header at all.')],
    ['a file cut after its header', new TextEncoder().encode('%PDF-1.7\n1 0 obj\n<< /Type /Catalog')],
  ])('refuses %s as damaged, in its own words', async (_name, bytes) => {
    await expect(readPdfInfo(bytes)).rejects.toThrow(MSG.pdfDamaged);
  });

  it('gives up at the limit with the timeout sentence', async () => {
    await expect(readPdfInfo(makePdf(2, '<< >>'), 0)).rejects.toThrow(MSG.pdfTimeout);
    // The module still works after a timed-out open.
    await expect(readPdfInfo(makePdf(2, '<< >>'))).resolves.toMatchObject({ pages: 2 });
  });
});
