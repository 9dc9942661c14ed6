// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { readFrontMatter } from './front-matter';
import { convertText } from './text';

describe('Markdown front matter', () => {
  it.each([
    [
      'plain values',
      '---\ntitle: Walden\nauthor: Henry David Thoreau\n---\n# One',
      'Walden',
      'Henry David Thoreau',
    ],
    [
      'quoted values with a comment and escapes',
      `---\ntitle: "Life in the \\"Woods\\"" # working title\nauthor: 'O''Brien'\n---\nText`,
      'Life in the "Woods"',
      "O'Brien",
    ],
    [
      'a flow list of authors',
      '---\ntitle: Essays\nauthor: [Ada Lovelace, "Babbage, Charles"]\n---\n',
      'Essays',
      'Ada Lovelace, Babbage, Charles',
    ],
    [
      'a block list under authors',
      '---\ntitle: T\nauthors:\n  - One\n  - Two\ndate: 2020\n...\nBody',
      'T',
      'One, Two',
    ],
    ['a byte order mark and Windows line ends', '\uFEFF---\r\ntitle: Emma\r\n---\r\nBody', 'Emma', undefined],
  ])('%s', (_name, text, title, author) => {
    const front = readFrontMatter(text);
    expect([front.title, front.author]).toEqual([title, author]);
    expect(front.body).not.toContain('title:');
  });

  it.each([
    ['no block', '# Title\n\ntitle: not front matter'],
    ['a rule that opens ordinary text', '---\nSome words here.\n\nMore words.\n---\nEnd'],
    ['a block that is never closed', '---\ntitle: Open\n\nText goes on'],
    ['a block after the first line', 'Intro\n---\ntitle: Late\n---\n'],
  ])('leaves the text whole with %s', (_name, text) => {
    expect(readFrontMatter(text)).toEqual({ body: text });
  });

  it('names the book and stays out of its text; plain text keeps its first lines', async () => {
    const source = '---\ntitle: Walden\nauthor: Thoreau\n---\n\nI went to the woods.';
    const doc = await convertText(source, 'md');
    expect([doc.title, doc.author]).toEqual(['Walden', 'Thoreau']);
    expect(doc.sections[0]?.text.trim()).toBe('I went to the woods.');
    const plain = await convertText(source, 'txt');
    expect(plain.title).toBeUndefined();
    expect(plain.sections[0]?.text).toContain('title: Walden');
  });
});
