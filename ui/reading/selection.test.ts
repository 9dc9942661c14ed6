// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { pickPassage } from './selection';

afterEach(() => document.body.replaceChildren());

function page(): { text: Element; before: Text; first: Text; em: Text; trailing: Element } {
  document.body.innerHTML =
    '<p id="out">Outside text</p><div id="text"><p>First line here.</p>\n<p>Second <em>line</em> there.</p></div><div id="pad">   </div>';
  const text = document.getElementById('text')!;
  return {
    text,
    before: document.getElementById('out')!.firstChild as Text,
    first: text.querySelector('p')!.firstChild as Text,
    em: text.querySelector('em')!.firstChild as Text,
    trailing: document.getElementById('pad')!,
  };
}

function select(from: [Node, number], to: [Node, number]): Selection {
  const selection = document.getSelection()!;
  const range = document.createRange();
  range.setStart(...from);
  range.setEnd(...to);
  selection.removeAllRanges();
  selection.addRange(range);
  return selection;
}

describe('the selected passage', () => {
  it('counts its start in the text of the container and keeps its text as the quote', () => {
    const { text, first, em } = page();
    const picked = pickPassage(select([first, 6], [em, 2]), text);
    expect(picked).toEqual({ ok: true, passage: { start: 6, quote: 'line here.\nSecond li' } });
  });

  it('is taken up to the edge when it runs on over blank space only', () => {
    const { text, em, trailing } = page();
    const picked = pickPassage(select([em, 0], [trailing, 1]), text);
    expect(picked).toEqual({ ok: true, passage: { start: 24, quote: 'line there.' } });
  });

  it.each([
    ['nothing selected', () => null, 'Select a passage in the book first.'],
    [
      'a collapsed selection',
      ({ first }: ReturnType<typeof page>) => select([first, 2], [first, 2]),
      'Select a passage in the book first.',
    ],
    [
      'a selection outside the book',
      ({ before }: ReturnType<typeof page>) => select([before, 0], [before, 5]),
      'Select text inside the book.',
    ],
    [
      'a selection that takes in text outside',
      ({ before, first }: ReturnType<typeof page>) => select([before, 2], [first, 4]),
      'Select text inside the book.',
    ],
  ])('%s is refused', (_name, make, message) => {
    const nodes = page();
    expect(pickPassage(make(nodes), nodes.text)).toEqual({ ok: false, message });
  });
});
