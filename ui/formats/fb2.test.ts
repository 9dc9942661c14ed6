// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { convertBookHere } from './convert';
import { MSG } from './errors';
import { png, zip } from './fixtures';
import { toBase64 } from './sniff';

const FB2 = `<?xml version="1.0" encoding="UTF-8"?>
<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" xmlns:l="http://www.w3.org/1999/xlink">
<description><title-info>
  <author><first-name>Lev</first-name><middle-name> </middle-name><last-name>Tolstoy</last-name></author>
  <author><nickname>anon</nickname><last-name>Second</last-name></author>
  <book-title>War &amp; Peace</book-title><lang>ru</lang>
</title-info></description>
<body>
  <section id="s1"><title><p>Part One</p></title>
    <epigraph><p>Words</p><text-author>Someone</text-author></epigraph>
    <p>See <a l:href="#n1" type="note">1</a> and <a l:href="https://example.org">web</a>.</p>
    <empty-line/><image l:href="#pic"/><image l:href="#bad"/>
    <poem><stanza><v>Line</v></stanza></poem><p><strikethrough>x</strikethrough><emphasis>e</emphasis></p>
  </section>
  <section><p>Untitled</p><subtitle>Sub</subtitle></section>
</body>
<body name="notes"><section id="notes"><section id="n1"><p>The note</p></section></section></body>
<binary id="pic" content-type="image/jpeg">${toBase64(png(30, 20)).replace(/(.{16})/g, '$1\n')}</binary>
<binary id="bad" content-type="image/png">${toBase64(png(20_000, 20))}</binary>
</FictionBook>`;

describe('FB2', () => {
  it('reads sections, notes, images, links and authors', async () => {
    const doc = await convertBookHere(new TextEncoder().encode(FB2), 'fb2');
    expect(doc).toMatchObject({
      format: 'FB2',
      title: 'War & Peace',
      author: 'Lev Tolstoy, Second',
      language: 'ru',
    });
    expect(doc.sections.map((s) => s.title)).toEqual(['Part One', 'Chapter 2', 'Chapter 3']);
    const [first, second, notes] = doc.sections;
    expect(first?.html).toContain('<h2><p>Part One</p></h2>');
    expect(first?.html).toContain(
      'data-book-link="{&quot;section&quot;:3,&quot;anchor&quot;:&quot;n1&quot;}"',
    );
    expect(first?.html).toContain('<span>web</span>');
    expect(first?.html).toMatch(
      /<br><img src="data:image\/png;base64,[^"]+" alt="Illustration"[^>]*>Illustration/,
    );
    expect(first?.html).toContain('<blockquote><p>Words</p><p>Someone</p></blockquote>');
    expect(first?.html).toContain('<s>x</s><em>e</em>');
    expect(first?.html.startsWith('<div data-book-anchor="s1">')).toBe(true);
    expect(second?.html).toContain('<h3>Sub</h3>');
    expect(notes?.html).toContain('data-book-anchor="n1"');
  });

  it('an FBZ archive holding one FB2 reads it', async () => {
    const doc = await convertBookHere(zip({ 'book/x.FB2': FB2, 'cover.jpg': png(5, 5) }), 'fbz');
    expect(doc.format).toBe('FB2');
    expect(doc.sections).toHaveLength(3);
  });

  it.each([
    ['no body', '<FictionBook><description/></FictionBook>', MSG.fb2NoChapters],
    ['entities', '<!DOCTYPE FictionBook [<!ENTITY e "x">]><FictionBook/>', MSG.xmlEntities],
    ['broken XML', '<FictionBook><body><p>x</body></FictionBook>', MSG.xmlInvalid],
  ])('%s is refused', async (_name, text, message) => {
    await expect(convertBookHere(new TextEncoder().encode(text), 'fb2')).rejects.toThrow(message);
  });

  it('a body without sections is one section', async () => {
    const doc = await convertBookHere(
      new TextEncoder().encode('<FictionBook><body><p>Only</p></body></FictionBook>'),
      'fb2',
    );
    expect(doc.sections.map((s) => [s.title, s.text])).toEqual([['Chapter 1', 'Only']]);
  });
});
