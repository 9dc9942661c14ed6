// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { clearMarks, flattenRanges, paintMarks, type PaintRange } from './paint';

/** The container's text with each mark shown as [kind:id|text]. */
function shown(root: Element): string {
  let out = '';
  const walk = (node: Node) => {
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (child.nodeType === 3) out += (child as Text).data;
      else if (child instanceof Element && child.matches('mark[data-reader-mark]')) {
        out += `[${child.getAttribute('data-reader-mark')}:${child.getAttribute('data-mark-id')}|`;
        walk(child);
        out += ']';
      } else walk(child);
    }
  };
  walk(root);
  return out;
}

function container(html: string): HTMLElement {
  const el = document.createElement('div');
  el.innerHTML = html;
  return el;
}

const hl = (start: number, end: number, id = 'h'): PaintRange => ({ start, end, kind: 'highlight', id });
const hit = (start: number, end: number): PaintRange => ({ start, end, kind: 'search', id: 's' });

describe('painting marks over text runs', () => {
  it.each([
    ['a range inside one run', '<p>The quick brown fox</p>', [hl(4, 9)], 'The [highlight:h|quick] brown fox'],
    [
      'a range across element boundaries',
      '<p>The quick <em>brown</em> fox</p>',
      [hl(4, 18)],
      'The [highlight:h|quick ][highlight:h|brown][highlight:h| fo]x',
    ],
    [
      'a search hit inside a highlight wins where they overlap',
      '<p>The quick brown fox</p>',
      [hl(4, 19), hit(10, 15)],
      'The [highlight:h|quick ][search:s|brown][highlight:h| fox]',
    ],
    [
      'a hit overlapping the start of a highlight',
      '<p>The quick brown fox</p>',
      [hit(0, 6), hl(4, 12)],
      '[search:s|The qu][highlight:h|ick br]own fox',
    ],
    [
      'a later highlight over an earlier one',
      '<p>abcdefghij</p>',
      [hl(0, 6, 'a'), hl(4, 10, 'b')],
      '[highlight:a|abcd][highlight:b|efghij]',
    ],
    ['ranges beyond the text and empty ranges', '<p>short</p>', [hl(3, 3), hl(2, 99)], 'sh[highlight:h|ort]'],
  ])('%s', (_name, html, ranges, expected) => {
    const root = container(html);
    paintMarks(root, ranges);
    expect(shown(root)).toBe(expected);
    expect(root.textContent).toBe(container(html).textContent);
  });

  it('paints again without nesting marks or leaving words in pieces', () => {
    const html = '<p>The quick <em>brown</em> fox jumps</p><p>over the dog</p>';
    const root = container(html);
    paintMarks(root, [hl(4, 18), hit(10, 15)]);
    paintMarks(root, [hl(4, 18), hit(10, 15)]);
    expect(root.querySelectorAll('mark mark')).toHaveLength(0);
    expect(shown(root)).toBe('The [highlight:h|quick ][search:s|brown][highlight:h| fo]x jumpsover the dog');
    paintMarks(root, [hl(30, 34)]);
    expect(shown(root)).toBe('The quick brown fox jumpsover [highlight:h|the ]dog');
    clearMarks(root);
    expect(root.innerHTML).toBe(html);
    // Every run is whole again: one text node per run of the original markup.
    expect([...root.querySelectorAll('p, em')].map((el) => el.childNodes.length)).toEqual([3, 1, 1]);
  });

  it('leaves the marks in place when a paint would change nothing, and paints new content', () => {
    const root = container('<p>The quick brown fox</p>');
    paintMarks(root, [hl(4, 9)]);
    const mark = root.querySelector('mark');
    paintMarks(root, [hl(4, 9)]);
    expect(root.querySelector('mark')).toBe(mark);
    root.innerHTML = '<p>A new section of text</p>';
    paintMarks(root, [hl(4, 9)]);
    expect(shown(root)).toBe('A ne[highlight:h|w sec]tion of text');
  });

  it('repaints only the runs whose marks change, ending as a fresh paint would', () => {
    const html = '<p>one two three</p><p>four <em>five</em> six</p><p>seven eight</p>';
    const root = container(html);
    paintMarks(root, [hl(0, 3, 'a'), hl(13, 22, 'b'), hl(30, 35, 'c')]);
    const [first, , third] = [...root.querySelectorAll('p')].map((p) => [...p.childNodes]);
    const steps: PaintRange[][] = [
      // The hit lands inside the middle highlight, then moves on, then a highlight goes.
      [hl(0, 3, 'a'), hl(13, 22, 'b'), hl(30, 35, 'c'), hit(18, 21)],
      [hl(0, 3, 'a'), hl(13, 22, 'b'), hl(30, 35, 'c')],
      [hl(0, 3, 'a'), hl(30, 35, 'c')],
    ];
    for (const ranges of steps) {
      paintMarks(root, ranges);
      const fresh = container(html);
      paintMarks(fresh, ranges);
      expect(shown(root)).toBe(shown(fresh));
      expect(root.innerHTML).toBe(fresh.innerHTML);
      // The first and last paragraphs kept every node they had.
      const [p1, , p3] = [...root.querySelectorAll('p')].map((p) => [...p.childNodes]);
      expect(p1!.every((node, i) => node === first![i]) && p1!.length === first!.length).toBe(true);
      expect(p3!.every((node, i) => node === third![i]) && p3!.length === third!.length).toBe(true);
    }
    expect(root.querySelector('p:nth-child(2)')!.innerHTML).toBe('four <em>five</em> six');
  });

  it('puts no empty mark into an empty run', () => {
    const root = container('<p>ab</p><p></p><p>cd</p>');
    root.querySelector('p:nth-child(2)')!.append(document.createTextNode(''));
    paintMarks(root, [hl(1, 3)]);
    expect([...root.querySelectorAll('mark')].map((mark) => mark.textContent)).toEqual(['b', 'c']);
  });

  it('leaves white space between table rows and list items alone', () => {
    const root = container('<table><tbody><tr><td>one</td></tr>\n<tr><td>two</td></tr></tbody></table>');
    paintMarks(root, [hl(0, 7)]);
    expect(root.querySelector('tbody > mark')).toBeNull();
    expect(shown(root)).toBe('[highlight:h|one]\n[highlight:h|two]');
  });
});

describe('flattening ranges', () => {
  it('joins the pieces of one mark and keeps them in order', () => {
    expect(flattenRanges([hl(0, 10, 'a'), hl(2, 4, 'a'), hit(6, 8)])).toEqual([
      { start: 0, end: 6, kind: 'highlight', id: 'a' },
      { start: 6, end: 8, kind: 'search', id: 's' },
      { start: 8, end: 10, kind: 'highlight', id: 'a' },
    ]);
  });
});
