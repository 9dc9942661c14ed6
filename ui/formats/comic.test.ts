// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { buildComicBook } from './comic';
import { convertBookHere } from './convert';
import { MSG } from './errors';
import { png, zip } from './fixtures';

describe('comic pages from ZIP archives', () => {
  it('orders pages naturally, numbers them with gaps and ignores hidden files', async () => {
    const doc = await convertBookHere(
      zip({
        'p/10.jpg': png(10, 10),
        'p/2.png': png(10, 10),
        'p/1.gif': png(10, 10),
        'p/3.webp': new Uint8Array(40),
        'p/.hidden.png': png(10, 10),
        '__MACOSX/p/._1.png': png(10, 10),
        'Thumbs.db': 'x',
        './p/11.png': png(10, 10),
        'ComicInfo.XML': '<ComicInfo><Title> Captain </Title><Writer>W. Riter</Writer></ComicInfo>',
      }),
      'zip',
    );
    expect(doc).toMatchObject({ format: 'CBZ', layout: 'images', title: 'Captain', author: 'W. Riter' });
    expect(doc.sections.map((s) => [s.title, s.path])).toEqual([
      ['Page 1', './p/11.png'],
      ['Page 2', 'p/1.gif'],
      ['Page 3', 'p/2.png'],
      ['Page 5', 'p/10.jpg'],
    ]);
    expect(doc.cover).toBe(doc.sections[0]?.html.match(/src="([^"]+)"/)?.[1]);
    expect(doc.sections[3]?.html).toMatch(
      /^<img src="data:image\/png;base64,[^"]+" alt="p\/10.jpg" loading="lazy" decoding="async">$/,
    );
    expect(doc.toc.map((t) => [t.label, t.section])).toEqual([
      ['Page 1', 1],
      ['Page 2', 2],
      ['Page 3', 3],
      ['Page 5', 4],
    ]);
  });

  it('an EPUB-named archive of images is a comic', async () => {
    expect((await convertBookHere(zip({ 'a.png': png(2, 2) }), 'epub')).format).toBe('CBZ');
  });

  it('a page near 8 MiB is shown, not refused as an oversized chapter', async () => {
    const page = new Uint8Array(7_000_000);
    page.set(png(1000, 1000));
    const doc = await buildComicBook(new Map([['big.png', page]]), 'CBZ');
    expect(doc.sections).toHaveLength(1);
  });

  it('archives read elsewhere are not held to the markup allowance meant for ZIP books', async () => {
    const page = new Uint8Array(7_000_000);
    page.set(png(1000, 1000));
    const pages = new Map(Array.from({ length: 5 }, (_, i) => [`${i}.png`, page] as const));
    expect((await buildComicBook(pages, 'CBR')).sections).toHaveLength(5);
    await expect(buildComicBook(pages, 'CBZ')).rejects.toThrow(MSG.bookLimit);
    // Five 7 MB pages become about 47 MB of data URLs: slow on a busy machine.
  }, 90_000);

  it.each([
    ['no images', { 'a.txt': 'x' }, MSG.comicNoPages],
    ['only broken images', { 'a.png': new Uint8Array(5) }, MSG.comicNoPages],
    [
      'a ComicInfo with entities',
      { 'a.png': png(1, 1), 'ComicInfo.xml': '<!DOCTYPE c [<!ENTITY x "y">]><c/>' },
      MSG.xmlEntities,
    ],
  ])('%s', async (_name, files, message) => {
    await expect(convertBookHere(zip(files), 'cbz')).rejects.toThrow(message);
  });
});
