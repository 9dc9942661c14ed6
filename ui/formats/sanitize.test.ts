// @vitest-environment jsdom
// jsdom rather than happy-dom: its HTML parser follows the standard tree
// builder (foreign content, template, table fostering, noscript with scripting
// off), which is what the hostile cases depend on; happy-dom's parser does not.
import { describe, expect, it } from 'vitest';
import { MSG } from './errors';
import { sanitize } from './sanitize';
import { dangers, GOOD_DATA_URL, HOSTILE } from './sanitize.cases';

const acceptAll = { image: (src: string) => (src.startsWith('data:image/png') ? src : undefined) };

describe('sanitiser against hostile markup', () => {
  it.each(HOSTILE)('$name', ({ markup, text }) => {
    const out = sanitize(markup, { ...acceptAll, link: () => undefined });
    expect(dangers(out.html)).toEqual([]);
    if (text !== undefined) expect(out.text).toBe(text);
  });
});

describe('sanitiser rules', () => {
  it.each([
    ['kept element loses its attributes', '<p class="x" title="t" lang="en">a</p>', '<p>a</p>'],
    ['id becomes the anchor', '<h2 id="c1">T</h2>', '<h2 data-book-anchor="c1">T</h2>'],
    ['name stands in for id', '<span name="n">x</span>', '<span data-book-anchor="n">x</span>'],
    ['direction kept when known', '<p dir="RTL">a</p><p dir="up">b</p>', '<p dir="rtl">a</p><p>b</p>'],
    [
      'cell spans kept only from 1 to 100',
      '<table><tr><td colspan="3" rowspan="0">a</td><td colspan="101" rowspan=" 2 ">b</td></tr></table>',
      '<table><tbody><tr><td colspan="3">a</td><td rowspan="2">b</td></tr></tbody></table>',
    ],
    ['unknown elements unwrapped', '<custom-el><font>t</font></custom-el>', 't'],
    ['math becomes its text', '<p><math><mi>x</mi><mo>+</mo><mn>1</mn></math></p>', '<p>x+1</p>'],
    ['comments dropped', '<p>a<!-- hidden -->b</p>', '<p>ab</p>'],
    ['unresolved image shows alt text', '<img src="missing.png" alt="A map">', 'A map'],
    [
      'unresolved link is a span',
      '<a href="https://example.org" id="k">w</a>',
      '<span data-book-anchor="k">w</span>',
    ],
  ])('%s', (_name, markup, html) => {
    expect(sanitize(markup).html).toBe(html);
  });

  it('anchors are cut to 500 characters', () => {
    const out = sanitize(`<p id="${'x'.repeat(600)}">a</p>`);
    expect(out.html).toBe(`<p data-book-anchor="${'x'.repeat(500)}">a</p>`);
  });

  it('resolved links jump inside the book', () => {
    const out = sanitize('<a href="other.xhtml#note3">n</a>', {
      link: (href) => (href === 'other.xhtml#note3' ? { section: 2, anchor: 'note3' } : undefined),
    });
    const a = new DOMParser().parseFromString(out.html, 'text/html').querySelector('a');
    expect(a?.getAttribute('href')).toBe('#read-location');
    expect(JSON.parse(a?.getAttribute('data-book-link') ?? '')).toEqual({ section: 2, anchor: 'note3' });
  });

  it('resolved images are data URLs with lazy, asynchronous loading', () => {
    const out = sanitize('<img src="a.png" alt="A">', { image: () => GOOD_DATA_URL });
    expect(out.html).toBe(`<img src="${GOOD_DATA_URL}" alt="A" loading="lazy" decoding="async">`);
  });

  it('a throwing resolver degrades instead of failing', () => {
    const boom = () => {
      throw new Error('boom');
    };
    expect(sanitize('<a href="x">l</a><img src="y" alt="i">', { link: boom, image: boom }).html).toBe(
      '<span>l</span>i',
    );
  });

  it.each([
    ['markup over 8 MiB', 'a'.repeat(8_388_609), MSG.chapterSize],
    ['nesting deeper than 100', '<span>'.repeat(101) + 'x', MSG.chapterComplex],
    ['more than 150,000 nodes', '<b></b>'.repeat(150_001), MSG.chapterComplex],
  ])('%s is refused', (_name, markup, message) => {
    expect(() => sanitize(markup)).toThrow(message);
  });

  it('nesting of exactly 100 is read', () => {
    expect(sanitize('<span>'.repeat(100) + 'x').text).toBe('x');
  });

  it('more than 16 MiB of images in one chapter is refused', () => {
    const big = `data:image/png;base64,${'A'.repeat(6_000_000)}`;
    const markup = '<img src="1"><img src="2"><img src="3">';
    expect(() => sanitize(markup, { image: () => big })).toThrow(MSG.chapterImages);
    expect(sanitize('<img src="1"><img src="2">', { image: () => big }).html).toContain('<img');
  });
});
