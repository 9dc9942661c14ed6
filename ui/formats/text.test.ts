// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { convertText, splitParts } from './text';

describe('text parts', () => {
  it('a 250,000-character text with a blank line at 90,000 becomes three parts', () => {
    const text = 'a'.repeat(90_000) + '\n\n' + 'b'.repeat(159_998);
    expect(text.length).toBe(250_000);
    expect(splitParts(text).map((p) => p.length)).toEqual([90_000, 100_000, 60_000]);
  });

  it.each([
    ['no blank line: hard cuts', 'x'.repeat(250_001), [100_000, 100_000, 50_001]],
    [
      'blank line before 50,000 is ignored',
      'x'.repeat(40_000) + '\n\n' + 'y'.repeat(80_000),
      [100_000, 20_002],
    ],
    ['blank line at exactly 100,000', 'x'.repeat(100_000) + '\n\n' + 'y', [100_000, 3]],
    ['exactly 100,000 stays whole', 'x'.repeat(100_000), [100_000]],
    ['a surrogate pair is never split', 'x'.repeat(99_999) + '😀' + 'y'.repeat(10), [99_999, 12]],
  ])('%s', (_name, text, lengths) => {
    const parts = splitParts(text);
    expect(parts.map((p) => p.length)).toEqual(lengths);
    expect(parts.join('')).toBe(text);
  });
});

describe('plain text and Markdown books', () => {
  it('paragraphs are escaped and line breaks kept', async () => {
    const doc = await convertText('One <b>&amp;\nline "two"\n  \nNext', 'txt');
    expect(doc.format).toBe('TXT');
    expect(doc.sections).toHaveLength(1);
    expect(doc.sections[0]?.title).toBe('Book');
    expect(doc.sections[0]?.html).toBe('<p>One &lt;b&gt;&amp;amp;<br>line "two"</p><p>Next</p>');
    expect(doc.sections[0]?.text).toBe('One <b>&amp;line "two"Next');
  });

  it('Markdown goes through the renderer and then the sanitiser', async () => {
    const doc = await convertText(
      '# Title\n\nSome *words* and <script>alert(1)</script> [web](https://e.org)',
      'markdown',
    );
    expect(doc.format).toBe('MARKDOWN');
    expect(doc.sections[0]?.html.replace(/\n/g, '')).toBe(
      '<h1>Title</h1><p>Some <em>words</em> and  <span>web</span></p>',
    );
  });

  it('long texts are titled by part', async () => {
    const doc = await convertText('w'.repeat(150_000), 'text');
    expect(doc.sections.map((s) => s.title)).toEqual(['Part 1', 'Part 2']);
  });
});
