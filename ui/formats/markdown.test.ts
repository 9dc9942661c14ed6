import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Lexer, marked } from 'marked';
import { describe, expect, test } from 'vitest';
import { anchoredAtStart, markdownToHtml } from './markdown';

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
