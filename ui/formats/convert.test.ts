// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { convertBookHere, previewSection } from './convert';
import { ConvertError, MSG } from './errors';
import { epub, png, zip } from './fixtures';
import { toBase64 } from './sniff';

const text = (s: string) => new TextEncoder().encode(s);

describe('dispatch', () => {
  it.each([
    ['an empty file', new Uint8Array(0), 'txt', MSG.size],
    ['a file over 8 MiB', new Uint8Array(8_388_609), 'epub', MSG.size],
    ['an unknown extension', text('x'), 'doc', MSG.unsupported],
    ['a Kindle book too short to be one', text('BOOKMOBI'), 'AZW3', MSG.kindleNotBook],
    ['an RTF that is not one', text('plain'), 'rtf', MSG.rtfNot],
  ])('%s', async (_name, bytes, extension, message) => {
    const error = await convertBookHere(bytes, extension).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ConvertError);
    expect((error as Error).message).toBe(message);
  });

  it('exactly 8 MiB is accepted', async () => {
    const doc = await convertBookHere(new Uint8Array(8_388_608).fill(0x61), 'txt');
    expect(doc.sections).toHaveLength(84);
  });

  it('a .zip holding an EPUB’s files is read as EPUB', async () => {
    const doc = await convertBookHere(zip(epub([{ id: 'c', href: 'c.xhtml', body: '<p>x</p>' }])), 'zip');
    expect(doc.format).toBe('EPUB');
  });

  it('HTML: title, in-page links and only inline images', async () => {
    const page = `<html><head><title> The Page </title></head><body>
      <p id="top">x <a href="#top">up</a> <a href="other.html#a">away</a></p>
      <img src="data:image/png;base64,${toBase64(png(2, 2))}" alt="inline"><img src="local.png" alt="local">
    </body></html>`;
    const doc = await convertBookHere(text(page), 'htm');
    expect(doc).toMatchObject({ format: 'HTML', title: 'The Page' });
    expect(doc.sections[0]?.title).toBe('The Page');
    expect(doc.sections[0]?.html).toContain(
      'data-book-link="{&quot;section&quot;:1,&quot;anchor&quot;:&quot;top&quot;}"',
    );
    expect(doc.sections[0]?.html).toContain('<span>away</span>');
    expect(doc.sections[0]?.html).toMatch(/<img src="data:image\/png[^>]+alt="inline"[^>]*>local/);
  });

  it('HTML without a heading is titled "Book" and has no title', async () => {
    const doc = await convertBookHere(text('<p>plain</p>'), 'xhtml');
    expect(doc.title).toBeUndefined();
    expect(doc.sections[0]?.title).toBe('Book');
  });

  it('RTF becomes text parts with the RTF format', async () => {
    const doc = await convertBookHere(text("{\\rtf1\\ansi caf\\'e9\\par second}"), 'rtf');
    expect(doc.format).toBe('RTF');
    expect(doc.sections[0]?.html).toBe('<p>café</p><p>second</p>');
  });

  it('a book of more than 2,000 sections is refused', async () => {
    const fb2 = `<FictionBook><body>${'<section><p>x</p></section>'.repeat(2001)}</body></FictionBook>`;
    await expect(convertBookHere(text(fb2), 'fb2')).rejects.toThrow(MSG.bookLimit);
  });

  it('a text whose escaped markup passes 32 MiB is refused', async () => {
    await expect(convertBookHere(new Uint8Array(7_000_000).fill(0x26), 'txt')).rejects.toThrow(MSG.bookLimit);
  });
});

/** Paragraphs of Markdown up to `chars`, each naming its number, so every part differs. */
function markdownBook(chars: number): string {
  const out: string[] = [];
  for (let i = 0, length = 0; length < chars; i++) {
    const paragraph = `Paragraph **${i}** of the *manual*, with \`code ${i}\` and a [link](#p${i}).\n\n`;
    out.push(paragraph);
    length += paragraph.length;
  }
  return out.join('');
}

describe('a section converted ahead', () => {
  it.each([
    ['Markdown', 'md', markdownBook(250_000), 3],
    ['plain text', 'txt', markdownBook(250_000), 3],
  ])(
    '%s: the section a reader opens at is the one the whole book then holds',
    async (_name, ext, source, total) => {
      for (const section of [1, total]) {
        const bytes = text(source);
        const preview = previewSection(bytes, ext, section)!;
        expect(preview).toMatchObject({ number: section, total });
        const doc = await convertBookHere(bytes, ext);
        expect(doc.sections).toHaveLength(total);
        // The very object: a reader showing it need not draw it again.
        expect(doc.sections[section - 1]).toBe(preview.section);
        // And what converting afresh gives.
        const fresh = await convertBookHere(text(source), ext);
        expect(fresh.sections[section - 1]).toEqual(preview.section);
        expect(fresh.sections[section - 1]).not.toBe(preview.section);
      }
    },
  );

  it('a place past the last section gets the last one, numbered as such', () => {
    expect(previewSection(text(markdownBook(250_000)), 'md', 9)).toMatchObject({ number: 3, total: 3 });
  });

  it.each([
    ['a text of one section', text(markdownBook(50_000)), 'md'],
    ['an EPUB', zip(epub([{ id: 'c', href: 'c.xhtml', body: '<p>x</p>' }])), 'epub'],
    ['an RTF', text(`{\\rtf1 ${'word '.repeat(60_000)}}`), 'rtf'],
    ['an empty file', new Uint8Array(0), 'txt'],
    ['text in an encoding it does not decode', new Uint8Array(200_000).fill(0xff), 'txt'],
  ])('none for %s', (_name, bytes, ext) => {
    expect(previewSection(bytes, ext, 1)).toBeNull();
  });

  it('a section the whole conversion refuses has no preview; the conversion says why', async () => {
    const bytes = text(`${markdownBook(120_000)}${'> '.repeat(200)}deep\n`);
    expect(previewSection(bytes, 'md', 1)).not.toBeNull();
    expect(previewSection(bytes, 'md', 2)).toBeNull();
    const error = await convertBookHere(bytes, 'md').catch((e: unknown) => e);
    expect((error as Error).message).toBe(MSG.chapterComplex);
  });
});
