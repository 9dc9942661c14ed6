import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { toBase64 } from '../sniff';
import { epub, png, zip } from '../fixtures';
import { findCover } from './find-cover';
import { startTags } from './tags';

// Each picture has its own width, so a test can tell which one was taken.
const COVER = png(600, 900);
const INNER = png(320, 200);
const OTHER = png(100, 150);

const chapter = (body: string) => [{ id: 'c1', href: 'one.xhtml', body }];
const widthOf = (bytes: Uint8Array, ext: string) => findCover(bytes, ext)?.width;

describe('EPUB covers', () => {
  it.each([
    [
      'the manifest item marked cover-image',
      epub(chapter('<img src="inner.png"/>'), {
        manifest:
          '<item id="p" href="inner.png" media-type="image/png"/><item id="c" href="img/cover.png" media-type="image/png" properties="cover-image"/>',
        extra: { 'OEBPS/img/cover.png': COVER, 'OEBPS/inner.png': INNER },
      }),
      600,
    ],
    [
      'the item the cover meta names',
      epub(chapter('<img src="inner.png"/>'), {
        metadata: '<meta name="cover" content="pic"/>',
        manifest: '<item id="pic" href="c.png" media-type="image/png"/>',
        extra: { 'OEBPS/c.png': COVER, 'OEBPS/inner.png': INNER },
      }),
      600,
    ],
    [
      'a cover meta that names the path instead of the id',
      epub(chapter('<p>text</p>'), {
        metadata: '<meta name="cover" content="c.png"/>',
        manifest: '<item id="pic" href="c.png" media-type="image/png"/>',
        extra: { 'OEBPS/c.png': COVER },
      }),
      600,
    ],
    [
      'the first picture of the first section when nothing is declared',
      epub(
        chapter(
          '<p>intro</p><svg><image xlink:href="../art/first.png"/></svg><img src="../art/second.png"/>',
        ),
        {
          extra: { 'art/first.png': INNER, 'art/second.png': OTHER },
        },
      ),
      320,
    ],
    [
      'a declared cover that is not a picture, falling back to the first section',
      epub(chapter('<img src="inner.png"/>'), {
        manifest: '<item id="c" href="c.png" media-type="image/png" properties="cover-image"/>',
        extra: { 'OEBPS/c.png': 'not a picture', 'OEBPS/inner.png': INNER },
      }),
      320,
    ],
  ])('%s', (_name, files, width) => {
    expect(widthOf(zip(files), 'epub')).toBe(width);
  });

  it.each([
    ['no picture anywhere', epub(chapter('<p>Only words.</p>'))],
    [
      'a picture path that leaves the book',
      epub(chapter('<img src="../../../etc/cover.png"/><img src="https://example.org/c.png"/>')),
    ],
    [
      'a picture too large to show',
      epub(chapter('<img src="big.png"/>'), { extra: { 'OEBPS/big.png': png(20_000, 10) } }),
    ],
  ])('none for %s', (_name, files) => {
    expect(findCover(zip(files), 'epub')).toBeUndefined();
  });

  it('reads an EPUB kept under a .zip name, and nothing of a damaged file', () => {
    const files = epub(chapter('<img src="inner.png"/>'), { extra: { 'OEBPS/inner.png': INNER } });
    expect(widthOf(zip(files), 'zip')).toBe(320);
    expect(findCover(new Uint8Array([0x50, 0x4b, 3, 4, 1, 2, 3]), 'epub')).toBeUndefined();
  });
});

const fb2 = (coverpage: string, binaries: string) => `<?xml version="1.0" encoding="utf-8"?>
<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" xmlns:l="http://www.w3.org/1999/xlink">
<description><title-info><book-title>T</book-title>${coverpage}</title-info></description>
<body><section><p>Text <image l:href="#inside.png"/></p></section></body>
${binaries}
</FictionBook>`;

describe('FB2 covers', () => {
  const binary = (id: string, bytes: Uint8Array) =>
    `<binary id="${id}" content-type="image/png">\n${toBase64(bytes).replace(/(.{40})/g, '$1\n')}\n</binary>`;

  it('takes the coverpage picture from its binary, in a plain FB2 and inside an FBZ', () => {
    const text = fb2(
      '<coverpage><image l:href="#cover.png"/></coverpage>',
      binary('inside.png', INNER) + binary('cover.png', COVER),
    );
    expect(widthOf(new TextEncoder().encode(text), 'fb2')).toBe(600);
    expect(widthOf(zip({ 'book.fb2': text }), 'fbz')).toBe(600);
  });

  it.each([
    ['no coverpage', fb2('', `<binary id="inside.png">${toBase64(INNER)}</binary>`)],
    ['a coverpage pointing to a missing binary', fb2('<coverpage><image l:href="#gone"/></coverpage>', '')],
    [
      'a coverpage pointing outside the book',
      fb2('<coverpage><image l:href="http://x/c.png"/></coverpage>', ''),
    ],
  ])('none for %s', (_name, text) => {
    expect(findCover(new TextEncoder().encode(text), 'fb2')).toBeUndefined();
  });
});

describe('comic covers', () => {
  it('is the first readable page in reading order, ignoring clutter', () => {
    const files = {
      '__MACOSX/._page01.png': COVER,
      '.hidden.png': COVER,
      'pages/page10.png': OTHER,
      'pages/page2.png': INNER,
      'pages/page1.png': 'broken',
    };
    expect(widthOf(zip(files), 'cbz')).toBe(320);
  });
});

it('has no cover finder for text and office books', () => {
  expect(findCover(new TextEncoder().encode('Plain words'), 'txt')).toBeUndefined();
  expect(findCover(zip({ 'word/document.xml': '<w:document/>', 'a.png': COVER }), 'docx')).toBeUndefined();
});

it('scans start tags without building anything, and a file of unclosed tags in one pass', () => {
  const tags = [...startTags(`<a:item id="x" href='b&amp;c.png' flag/><br><p class=q>`)];
  expect(tags.map((t) => [t.name, Object.fromEntries(t.attrs)])).toEqual([
    ['item', { id: 'x', href: 'b&c.png', flag: '' }],
    ['br', {}],
    ['p', { class: 'q' }],
  ]);
  // Scanned quadratically, this input would outlast the test's time limit many times over.
  expect([...startTags('<a b="'.repeat(200_000))]).toEqual([]);
});

const CORPUS = resolve(__dirname, '../../../../shared/corpus');

describe.skipIf(!existsSync(CORPUS))('covers of real books', () => {
  it.each([
    ['epub/pandoc-epub2_cover.epub', true],
    ['epub/idpf-moby-dick.epub', true],
    ['epub/idpf-childrens-literature.epub', true],
    ['comic/darkseid-captain-science-001-subfolder.cbz', true],
  ])('%s', (path, has) => {
    const bytes = new Uint8Array(readFileSync(resolve(CORPUS, path)));
    const ext = path.slice(path.lastIndexOf('.') + 1);
    expect(findCover(bytes, ext) !== undefined).toBe(has);
  });
});
