// Saved places and highlights in the working reading state: the rules that
// make, refuse, edit and remove them. Plain functions over the state; the
// controller applies the result and schedules the save.

import { MAX_MARKS, type ReadingMark, type ReadingState } from '../records';
import type { TocEntry } from '../formats';
import type { ReadingMode } from './position';

export const MARK_MESSAGES = {
  limit: 'Keep up to 200 saved places and highlights per book.',
  duplicate: 'This place is already saved.',
  placeAdded: 'Reading place added.',
  noSelection: 'Select a passage in the book first.',
  outside: 'Select text inside the book.',
  tooLong: 'Select a passage of up to 2,000 characters.',
  highlighted: 'Passage highlighted.',
  comicHighlight: 'Image-only comics have no text to highlight. Save a place instead.',
} as const;

export const MAX_QUOTE = 2000;
export const MAX_NOTE = 4000;
const MAX_LABEL = 200;
const HIGHLIGHT_LABEL = 120;
/** Two places of one section closer than this are the same place. */
const SAME_PLACE = 0.01;

export type MarkOutcome =
  | { ok: true; state: ReadingState; mark: ReadingMark; message: string }
  | { ok: false; message: string; duplicate?: boolean };

/** "Page {n}" (PDF, comic) or "Chapter {n}" with " · {contents label}" when an entry points there. */
export function placeLabel(mode: ReadingMode, section: number, toc: readonly TocEntry[]): string {
  if (mode !== 'text') return `Page ${section}`;
  const entry = toc.find((e) => e.section === section && e.label.trim() !== '');
  const label = entry ? `Chapter ${section} · ${entry.label.trim()}` : `Chapter ${section}`;
  return label.slice(0, MAX_LABEL);
}

function randomId(): string {
  return crypto.randomUUID();
}

/** "Save place" at the state's section and offset (and the text anchor, in text mode). */
export function addPlace(
  state: ReadingState,
  mode: ReadingMode,
  toc: readonly TocEntry[],
  id: string = randomId(),
): MarkOutcome {
  if (state.marks.length >= MAX_MARKS) return { ok: false, message: MARK_MESSAGES.limit };
  const same = state.marks.some(
    (m) =>
      m.kind === 'place' && m.section === state.section && Math.abs(m.offset - state.offset) <= SAME_PLACE,
  );
  if (same) return { ok: false, message: MARK_MESSAGES.duplicate, duplicate: true };
  const mark: ReadingMark = {
    id,
    kind: 'place',
    section: state.section,
    offset: state.offset,
    label: placeLabel(mode, state.section, toc),
  };
  if (mode === 'text' && state.anchor !== undefined) mark.anchor = state.anchor;
  return {
    ok: true,
    state: { ...state, marks: [...state.marks, mark] },
    mark,
    message: MARK_MESSAGES.placeAdded,
  };
}

/** A passage picked in the page: its start in the section's text and its text. */
export interface Passage {
  start: number;
  quote: string;
}

/** "Highlight selection" once the selection has been read; the remaining rules apply here. */
export function addHighlight(
  state: ReadingState,
  mode: ReadingMode,
  passage: Passage,
  id: string = randomId(),
): MarkOutcome {
  const { quote, start } = passage;
  if (quote.trim() === '' || quote.length > MAX_QUOTE) return { ok: false, message: MARK_MESSAGES.tooLong };
  if (state.marks.length >= MAX_MARKS) return { ok: false, message: MARK_MESSAGES.limit };
  const mark: ReadingMark = {
    id,
    kind: 'highlight',
    section: state.section,
    offset: state.offset,
    label: quote.slice(0, HIGHLIGHT_LABEL),
    quote,
    start,
    end: start + quote.length,
  };
  if (mode === 'text') mark.anchor = start;
  return {
    ok: true,
    state: { ...state, marks: [...state.marks, mark] },
    mark,
    message: MARK_MESSAGES.highlighted,
  };
}

export function removeMark(state: ReadingState, id: string): ReadingState {
  return { ...state, marks: state.marks.filter((m) => m.id !== id) };
}

/** Sets a mark's note as typed (cut to 4,000 characters); an emptied note is dropped. */
export function setNote(state: ReadingState, id: string, note: string): ReadingState {
  const text = note.slice(0, MAX_NOTE);
  return {
    ...state,
    marks: state.marks.map((m) => {
      if (m.id !== id) return m;
      const { note: _old, ...rest } = m;
      return text === '' ? rest : { ...rest, note: text };
    }),
  };
}

/** "Highlighted passage · {section}" or "Saved place · {section}". */
export function markHeading(mark: ReadingMark): string {
  return `${mark.kind === 'highlight' ? 'Highlighted passage' : 'Saved place'} · ${mark.section}`;
}

/** What a mark shows: its quote, else its label. */
export function markText(mark: ReadingMark): string {
  return mark.kind === 'highlight' && mark.quote ? mark.quote : mark.label;
}
