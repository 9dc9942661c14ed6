import { describe, expect, it } from 'vitest';
import type { ReadingMark } from '../records';
import { annotationsJson, annotationsMarkdown } from './annotations-export';

const marks: ReadingMark[] = [
  {
    id: 'h-1',
    kind: 'highlight',
    section: 3,
    offset: 0.25,
    anchor: 40,
    label: 'Call me <Ishmael> & more',
    quote: 'Call me <Ishmael> & more\nSome years ago',
    start: 40,
    end: 79,
    note: 'A <b>bold</b> opening & a promise',
  },
  { id: 'p-2', kind: 'place', section: 7, offset: 0.5, label: 'Chapter 7 · The Chapel' },
];

const book = { id: 'note:moby', title: 'Moby-Dick & <Whale>', file: 'moby-dick.epub' };

describe('annotation export', () => {
  it('writes Markdown line by line, with markup characters escaped', () => {
    const file = annotationsMarkdown(book, marks);
    expect(file.name).toBe('quib-reading-annotations.md');
    expect(file.type).toBe('text/markdown;charset=utf-8');
    expect(file.text).toBe(
      [
        '# Moby-Dick &amp; &lt;Whale&gt;',
        '',
        'Book ID: note:moby',
        'Source file: moby-dick.epub',
        '',
        '## Highlight · section 3',
        '',
        'Location: section 3; relative position 0.25; ID h-1',
        '',
        '> Call me &lt;Ishmael&gt; &amp; more',
        '> Some years ago',
        '',
        'Note:',
        '',
        'A &lt;b&gt;bold&lt;/b&gt; opening &amp; a promise',
        '',
        '## Saved place · section 7',
        '',
        'Location: section 7; relative position 0.5; ID p-2',
        '',
        '> Chapter 7 · The Chapel',
        '',
      ].join('\n'),
    );
  });

  it('leaves an empty line for a book without a file', () => {
    const text = annotationsMarkdown({ ...book, file: null }, marks.slice(1)).text;
    expect(text.startsWith('# Moby-Dick &amp; &lt;Whale&gt;\n\nBook ID: note:moby\n\n\n## Saved place')).toBe(
      true,
    );
  });

  it('writes JSON with the marks as stored, indented by two spaces', () => {
    const file = annotationsJson(book, marks);
    expect(file.name).toBe('quib-reading-annotations.json');
    expect(file.type).toBe('application/json');
    expect(file.text.split('\n').slice(0, 8)).toEqual([
      '{',
      '  "version": 1,',
      '  "app": "quib-read",',
      '  "book": {',
      '    "id": "note:moby",',
      '    "title": "Moby-Dick & <Whale>",',
      '    "file": "moby-dick.epub"',
      '  },',
    ]);
    expect(JSON.parse(file.text).marks).toEqual(marks);
  });
});
