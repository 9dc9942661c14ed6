import { describe, expect, it } from 'vitest';
import { checkReadingState, defaultReadingState, type ReadingMark, type ReadingState } from '../records';
import { addHighlight, addPlace, MARK_MESSAGES, placeLabel, setNote } from './marks';

const toc = [
  { label: 'Loomings', section: 1, depth: 0 },
  { label: 'The Carpet-Bag', section: 2, depth: 0 },
];

function state(patch: Partial<ReadingState> = {}): ReadingState {
  return { ...defaultReadingState(), total: 10, section: 2, offset: 0.5, ...patch };
}

const place = (section: number, offset: number, id: string): ReadingMark => ({
  id,
  kind: 'place',
  section,
  offset,
  label: 'x',
});

describe('saving a place', () => {
  it('labels it by chapter and contents entry in text mode, by page otherwise', () => {
    expect(placeLabel('text', 2, toc)).toBe('Chapter 2 · The Carpet-Bag');
    expect(placeLabel('text', 3, toc)).toBe('Chapter 3');
    expect(placeLabel('pdf', 3, toc)).toBe('Page 3');
    expect(placeLabel('comic', 1, toc)).toBe('Page 1');
    expect(placeLabel('text', 1, [{ label: 'L'.repeat(300), section: 1, depth: 0 }])).toHaveLength(200);
  });

  it('adds a valid mark with the text anchor, and says so', () => {
    const outcome = addPlace(state({ anchor: 1234 }), 'text', toc, 'p1');
    expect(outcome).toMatchObject({ ok: true, message: 'Reading place added.' });
    if (!outcome.ok) return;
    expect(outcome.mark).toEqual({
      id: 'p1',
      kind: 'place',
      section: 2,
      offset: 0.5,
      anchor: 1234,
      label: 'Chapter 2 · The Carpet-Bag',
    });
    expect(() => checkReadingState(outcome.state)).not.toThrow();
    const pdf = addPlace(state({ anchor: 5 }), 'pdf', [], 'p2');
    expect(pdf.ok && pdf.mark.anchor).toBe(undefined);
  });

  it.each([
    ['the same spot', [place(2, 0.5, 'a')], false],
    ['within 0.01', [place(2, 0.509, 'a')], false],
    ['further than 0.01', [place(2, 0.52, 'a')], true],
    ['another section', [place(3, 0.5, 'a')], true],
  ])('at %s as a saved place: added %s', (_name, marks, added) => {
    const outcome = addPlace(state({ marks }), 'text', toc, 'new');
    expect(outcome.ok).toBe(added);
    if (!outcome.ok)
      expect(outcome).toEqual({ ok: false, message: MARK_MESSAGES.duplicate, duplicate: true });
  });

  it('refuses a 201st mark', () => {
    const marks = Array.from({ length: 200 }, (_, i) => place(1, 0, `m${i}`));
    expect(addPlace(state({ marks }), 'text', toc)).toEqual({
      ok: false,
      message: 'Keep up to 200 saved places and highlights per book.',
    });
    expect(addHighlight(state({ marks }), 'text', { start: 0, quote: 'words' })).toMatchObject({
      ok: false,
      message: 'Keep up to 200 saved places and highlights per book.',
    });
  });
});

describe('highlighting a passage', () => {
  it('stores its range, label and quote, and the anchor in text mode only', () => {
    const quote = `${'word '.repeat(40)}end`;
    const outcome = addHighlight(state(), 'text', { start: 300, quote }, 'h1');
    expect(outcome).toMatchObject({ ok: true, message: 'Passage highlighted.' });
    if (!outcome.ok) return;
    expect(outcome.mark).toMatchObject({
      kind: 'highlight',
      start: 300,
      end: 300 + quote.length,
      anchor: 300,
    });
    expect(outcome.mark.label).toBe(quote.slice(0, 120));
    expect(() => checkReadingState(outcome.state)).not.toThrow();
    const pdf = addHighlight(state(), 'pdf', { start: 3, quote: 'text' }, 'h2');
    expect(pdf.ok && pdf.mark.anchor).toBe(undefined);
  });

  it.each([
    ['blank', '  \n '],
    ['longer than 2,000 characters', 'a'.repeat(2001)],
  ])('refuses a %s passage', (_name, quote) => {
    expect(addHighlight(state(), 'text', { start: 0, quote })).toEqual({
      ok: false,
      message: 'Select a passage of up to 2,000 characters.',
    });
  });
});

describe('notes', () => {
  it('keep up to 4,000 characters and an emptied note is dropped', () => {
    let s = state({ marks: [place(1, 0, 'a')] });
    s = setNote(s, 'a', 'n'.repeat(4100));
    expect(s.marks[0]?.note).toHaveLength(4000);
    s = setNote(s, 'a', '');
    expect(s.marks[0]).not.toHaveProperty('note');
  });
});
