import { describe, expect, it } from 'vitest';
import { DETAILS_PROPERTY_ID, defaultReadingState, type Rec } from '../records';
import { note } from '../records/testing/fixtures';
import {
  isFinished,
  offsetMoved,
  openingState,
  parseGoTo,
  popReturn,
  progressText,
  pushReturn,
  withTotal,
  type ReturnPlace,
} from './position';

function book(details: Record<string, string> | null): Rec {
  const properties = details
    ? [
        {
          id: DETAILS_PROPERTY_ID,
          name: 'Record details',
          type: 'text' as const,
          value: JSON.stringify(details),
        },
      ]
    : [];
  return note('note:b', 'Tale', { body: { folder: 'folder:notes-inbox', properties } });
}

describe('opening state', () => {
  it('starts a first reading at the page of the book details, clamped to its pages', () => {
    expect(openingState(undefined, book({ page: '5', pages: '12' }))).toMatchObject({
      section: 5,
      total: 12,
    });
    expect(openingState(undefined, book({ page: '40' }))).toMatchObject({ section: 1, total: 1 });
    expect(openingState(undefined, book(null))).toEqual(defaultReadingState());
  });

  it('copies a stored state and clamps it to the document, keeping marks', () => {
    const stored = {
      ...defaultReadingState(),
      section: 9,
      total: 9,
      marks: [{ id: 'm', kind: 'place' as const, section: 8, offset: 0, label: 'Chapter 8' }],
    };
    const opened = withTotal(openingState(stored, book(null)), 4);
    expect(opened).toMatchObject({ section: 4, total: 4, marks: [{ id: 'm', section: 4 }] });
    expect(stored.section).toBe(9);
  });
});

describe('progress figures', () => {
  it.each([
    ['text', 1, 0, 4, undefined, '0%'],
    ['text', 3, 0.5, 4, undefined, '63%'],
    ['text', 2, 0.25, 4, { page: 3, pages: 7 }, '31% · 3 / 7'],
    ['comic', 1, 0.9, 5, undefined, '20%'],
    ['pdf', 5, 0, 5, undefined, '100%'],
  ] as const)('%s section %i offset %f of %i', (mode, section, offset, total, paged, text) => {
    expect(progressText(mode, { section, offset, total }, paged)).toBe(text);
  });

  it('ignores moves of 0.2% or less', () => {
    expect(offsetMoved(0.5, 0.501)).toBe(false);
    expect(offsetMoved(0.5, 0.502)).toBe(false);
    expect(offsetMoved(0.5, 0.5025)).toBe(true);
    expect(offsetMoved(0.5, 0.4)).toBe(true);
  });

  it('finishes at the last section from offset 0.98', () => {
    expect(isFinished({ section: 4, total: 4, offset: 0.98 })).toBe(true);
    expect(isFinished({ section: 4, total: 4, offset: 0.97 })).toBe(false);
    expect(isFinished({ section: 3, total: 4, offset: 1 })).toBe(false);
  });

  it.each([
    ['3', 3],
    [' 7 ', 7],
    ['0', null],
    ['8', null],
    ['2.5', null],
    ['two', null],
    ['', null],
  ])('go to %j reads %s', (text, section) => {
    expect(parseGoTo(text, 7)).toBe(section);
  });
});

describe('return stack', () => {
  it('keeps the 20 most recent places and pops the newest first', () => {
    let stack: ReturnPlace[] = [];
    for (let i = 1; i <= 23; i++) stack = pushReturn(stack, { section: i, offset: 0, anchor: i * 10 });
    expect(stack).toHaveLength(20);
    expect(stack[0]!.section).toBe(4);
    const [top, rest] = popReturn(stack);
    expect(top).toEqual({ section: 23, offset: 0, anchor: 230 });
    expect(rest).toHaveLength(19);
    expect(popReturn([])).toEqual([undefined, []]);
  });
});
