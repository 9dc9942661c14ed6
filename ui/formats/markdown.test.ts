import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Lexer, marked } from 'marked';
import { describe, expect, it, test } from 'vitest';
import { MSG } from './errors';
import { anchoredAtStart, markdownNesting, markdownToHtml, renderBounded } from './markdown';

const corpus = resolve(
  fileURLToPath(new URL('../..', import.meta.url)),
  process.env.QUIB_CORPUS ?? '../shared/corpus',
);

const SAMPLE = [
  '# Title\n\nA *river* and **mill** with `code` and ~~gone~~.\n',
  '- one\n- two\n  - nested\n\n1. first\n2) second\n',
  '> quoted\n> > deeper\n\n---\n\n***\n',
  '```js\nlet a = 1;\n\n```\n\n    indented code\n',
  '| a | b |\n|---|:-:|\n| 1 | 2 |\n',
  '<div>\nraw *html*\n</div>\n\n<!-- note -->\n',
  '[link](https://example.org "t") and [ref][r] and <https://example.org> www.example.org\n\n[r]: /x\n',
  'Setext\n======\n\nline  \nbreak\\\nhere _em_ __strong__ ***both***\n',
  'two lines\nof heading\n---\n\nafter a blank\n\n---\n\n- item\n---\n',
].join('\n');

describe('Markdown in WebKitGTK', () => {
  test.each([
    ['^abc', true],
    ['^(?:a|b)c', true],
    ['^a|^b', true],
    ['^[|]x|^y', true],
    ['^\\|x', true],
    ['^a|b', false],
    ['a', false],
    ['(^a)', false],
  ])('%s can only match at the start: %s', (source, anchored) => {
    expect(anchoredAtStart(source)).toBe(anchored);
  });

  test('sticky start rules give the same HTML as the library as shipped', () => {
    const texts = [SAMPLE];
    for (const name of ['text/pandoc-MANUAL.md', 'text/gen-alice-pandoc.md']) {
      const file = resolve(corpus, name);
      if (existsSync(file)) texts.push(readFileSync(file, 'utf8'));
    }
    // Before the swap: the library's own rules.
    const expected = texts.map((text) => marked.parse(text, { async: false }));
    expect(texts.map((text) => markdownToHtml(text))).toEqual(expected);
    const hr = (Lexer.rules as unknown as { block: { gfm: { hr: RegExp } } }).block.gfm.hr;
    expect(hr.sticky).toBe(true);
  });
});

const nested = (open: string, middle: string, close: string, levels: number) =>
  open.repeat(levels) + middle + close.repeat(levels);
const indentedList = (levels: number) =>
  Array.from({ length: levels }, (_, i) => `${' '.repeat(2 * i)}- item`).join('\n');

describe('Markdown nesting read before the library', () => {
  // What the reading must agree with the library on, so that no ordinary
  // book is refused: the nesting it counts for everyday constructs.
  it.each([
    ['a plain paragraph', 'Call me *Ishmael*. Some **years** ago.', 1],
    ['quotes and lists on one line', '> > - 1. x', 4],
    ['a quote whose markers are tabs', '>\t>\tx', 2],
    ['a list nested by indentation', indentedList(3), 3],
    ['emphasis inside strong inside strike-through', '~~a **b *c* d** e~~', 3],
    ['a run of three stars: emphasis and strong', '***both***', 2],
    ['a rule made of list markers', '- - -\n* * *', 0],
    ['markers inside fenced code', '```\n> > > >\n*a **b** c*\n```', 0],
    ['markers inside indented code', 'text\n\n    > > > >', 0],
    ['markers inside an HTML block', '<div>\n> > > x\n</div>', 0],
    ['delimiters in code spans, links and addresses', '`*a*` [x](http://a/*b*) <a_b> www.c_d.e_f', 0],
    ['delimiters in separate table cells', '| *a | b* |\n|---|---|\n| *c | d* |', 0],
    ['unmatched openers', '*a *b *c _d', 0],
  ])('%s', (_name, text, depth) => {
    expect(markdownNesting(text)).toBe(depth);
  });

  it.each([
    ['100,000 nested quotes', '>'.repeat(100_000) + ' deep'],
    ['50,000 nested list markers on one line', '- '.repeat(49_999) + 'x'],
    ['quotes and lists alternating', '> - '.repeat(25_000)],
    ['a list nested 101 times by indentation', indentedList(101)],
    ['emphasis nested 16,000 times', nested('*a ', 'b', ' a*', 16_000)],
    ['strike-through nested 12,000 times', nested('~~a ', 'b', ' a~~', 12_000)],
    ['49,000 stars on both sides of a word', nested('*', 'a', '*', 49_000)],
  ])('%s is refused as too complex', (_name, text) => {
    expect(() => markdownToHtml(text.slice(0, 100_000))).toThrow(MSG.chapterComplex);
  });

  it('nesting the sanitiser keeps is rendered', () => {
    const quotes = markdownToHtml('>'.repeat(99) + ' deep');
    expect(quotes.match(/<blockquote>/g)).toHaveLength(99);
    const emphasis = markdownToHtml(nested('*a ', 'b', ' a*', 99));
    expect(emphasis.match(/<em>/g)).toHaveLength(99);
    expect(markdownToHtml(indentedList(100)).match(/<li>/g)).toHaveLength(100);
  });

  it('the library itself stops past the same depth instead of running out of stack', () => {
    expect(() => renderBounded('>'.repeat(5000) + ' deep')).toThrow(MSG.chapterComplex);
    expect(() => renderBounded(nested('*a ', 'b', ' a*', 101))).toThrow(MSG.chapterComplex);
    expect(renderBounded('>'.repeat(100) + ' deep').match(/<blockquote>/g)).toHaveLength(100);
  });
});
