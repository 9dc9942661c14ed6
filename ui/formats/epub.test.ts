// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { convertBookHere } from './convert';
import { MSG } from './errors';
import { epub, png, zip } from './fixtures';

const convert = (files: Record<string, string | Uint8Array>, ext = 'epub') =>
  convertBookHere(zip(files), ext);
const link = (html: string) => {
  const a = new DOMParser().parseFromString(html, 'text/html').querySelector('a[data-book-link]');
  return a && JSON.parse(a.getAttribute('data-book-link') ?? '');
};

const NAV = `<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><body>
<nav epub:type="landmarks"><ol><li><a href="c2.xhtml">Landmark</a></li></ol></nav>
<nav epub:type="toc"><ol>
  <li><a href="c1.xhtml">One</a><ol><li><a href="c1.xhtml#s1">One, part</a></li></ol></li>
  <li><a href="c2.xhtml"> </a></li>
  <li><a href="https://example.org">Web</a></li>
  <li><a href="hidden.xhtml">Not in the spine</a></li>
</ol></nav></body></html>`;

const NCX = `<?xml version="1.0"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/"><navMap>
<navPoint><navLabel><text>First</text></navLabel><content src="c1.xhtml"/>
  <navPoint><navLabel><text>Inner</text></navLabel><content src="c2.xhtml#deep"/></navPoint>
</navPoint></navMap></ncx>`;

describe('EPUB', () => {
  const chapters = [
    {
      id: 'c1',
      href: 'c1.xhtml',
      body: '<h1>Opening</h1><p id="s1">See <a href="c2.xhtml#note3">note</a> and <a href="#s1">here</a>.</p>',
    },
    {
      id: 'c2',
      href: 'c2.xhtml',
      body: '<p id="note3">Note <a href="http://example.org/">site</a> <img src="../img/a.png" alt="A"/><img src="../img/huge.png" alt="Too big"/></p>',
    },
    { id: 'hidden', href: 'hidden.xhtml', body: '<p>Aside</p>', linear: false, title: 'Aside' },
  ];
  const images = { 'img/a.png': png(20, 10), 'img/huge.png': png(20_000, 10) };

  it('reads the spine, titles, links, images and metadata', async () => {
    const doc = await convert(
      epub(chapters, {
        metadata:
          '<dc:title> Sample Book </dc:title><dc:creator>Ann Author</dc:creator><dc:language>en-GB</dc:language>',
        extra: images,
      }),
    );
    expect(doc).toMatchObject({
      format: 'EPUB',
      title: 'Sample Book',
      author: 'Ann Author',
      language: 'en-GB',
    });
    expect(doc.sections.map((s) => [s.title, s.path])).toEqual([
      ['Opening', 'OEBPS/c1.xhtml'],
      ['Chapter 2', 'OEBPS/c2.xhtml'],
    ]);
    const [one, two] = doc.sections;
    expect(link(one?.html ?? '')).toEqual({ section: 2, anchor: 'note3' });
    expect(one?.html).toContain(
      '<a href="#read-location" data-book-link="{&quot;section&quot;:1,&quot;anchor&quot;:&quot;s1&quot;}">here</a>',
    );
    expect(two?.html).toContain('<span>site</span>');
    expect(two?.html).toMatch(/<img src="data:image\/png;base64,[^"]+" alt="A"/);
    expect(two?.html).not.toContain('alt="Too big"');
    expect(two?.text).toContain('Too big');
    expect(doc.toc).toEqual([
      { label: 'Opening', section: 1, depth: 0 },
      { label: 'Chapter 2', section: 2, depth: 0 },
    ]);
  });

  it('contents come from the navigation document, with depth from nested lists', async () => {
    const doc = await convert(
      epub(chapters, {
        manifest: '<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>',
        extra: { ...images, 'OEBPS/nav.xhtml': NAV },
      }),
    );
    expect(doc.toc).toEqual([
      { label: 'One', section: 1, depth: 0 },
      { label: 'One, part', section: 1, depth: 1, anchor: 's1' },
      { label: 'Chapter 2', section: 2, depth: 0 },
    ]);
  });

  it('contents come from the NCX when there is no navigation document', async () => {
    const doc = await convert(
      epub(chapters, {
        manifest: '<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>',
        extra: { ...images, 'OEBPS/toc.ncx': NCX },
      }),
    );
    expect(doc.toc).toEqual([
      { label: 'First', section: 1, depth: 0 },
      { label: 'Inner', section: 2, depth: 1, anchor: 'deep' },
    ]);
  });

  const encryption = (algorithm: string, uri: string) => ({
    'META-INF/encryption.xml': `<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container" xmlns:enc="http://www.w3.org/2001/04/xmlenc#">
      <enc:EncryptedData><enc:EncryptionMethod Algorithm="${algorithm}"/>
      <enc:CipherData><enc:CipherReference URI="${uri}"/></enc:CipherData></enc:EncryptedData></encryption>`,
  });

  it.each([
    ['IDPF font obfuscation', 'http://www.idpf.org/2008/embedding', 'OEBPS/font.otf'],
    ['Adobe font mangling', 'http://ns.adobe.com/pdf/enc#RC', 'OEBPS/font.otf'],
  ])('%s of a font is readable', async (_name, algorithm, uri) => {
    const doc = await convert(epub(chapters, { extra: encryption(algorithm, uri) }));
    expect(doc.sections).toHaveLength(2);
  });

  it.each([
    ['an encrypted chapter', 'http://www.w3.org/2001/04/xmlenc#aes128-cbc', 'OEBPS/c1.xhtml'],
    ['an encrypted font', 'http://www.w3.org/2001/04/xmlenc#aes256-cbc', 'OEBPS/font.otf'],
    ['an obfuscated chapter', 'http://www.idpf.org/2008/embedding', 'OEBPS/c2.xhtml'],
  ])('%s is refused as DRM protected', async (_name, algorithm, uri) => {
    await expect(convert(epub(chapters, { extra: encryption(algorithm, uri) }))).rejects.toThrow(MSG.epubDrm);
  });

  it.each([
    ['no rootfile', { 'META-INF/container.xml': '<container><rootfiles/></container>' }, MSG.epubNoPackage],
    [
      'a missing package',
      { 'META-INF/container.xml': '<container><rootfile full-path="nope.opf"/></container>' },
      MSG.epubIncomplete,
    ],
    ['a missing chapter file', { 'OEBPS/c1.xhtml': undefined }, MSG.epubIncomplete],
    [
      'an unknown spine id',
      { 'OEBPS/content.opf': '<package><manifest/><spine><itemref idref="x"/></spine></package>' },
      MSG.epubMissingChapter,
    ],
    [
      'only non-linear chapters',
      {
        'OEBPS/content.opf':
          '<package><manifest><item id="a" href="c1.xhtml"/></manifest><spine><itemref idref="a" linear="no"/></spine></package>',
      },
      MSG.epubNoChapters,
    ],
    [
      'entities in the package',
      { 'OEBPS/content.opf': '<!DOCTYPE p [<!ENTITY a "aaaa">]><package>&a;</package>' },
      MSG.xmlEntities,
    ],
  ])('%s', async (_name, override, message) => {
    const files: Record<string, string | Uint8Array> = { ...epub(chapters) };
    for (const [name, value] of Object.entries(override)) {
      if (value === undefined) delete files[name];
      else files[name] = value;
    }
    await expect(convert(files)).rejects.toThrow(message);
  });

  it('an invalid language tag is left out', async () => {
    const doc = await convert(
      epub(chapters, { metadata: '<dc:title>T</dc:title><dc:language>english (UK)</dc:language>' }),
    );
    expect(doc.language).toBeUndefined();
  });
});
