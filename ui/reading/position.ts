// The reading position and the figures shown around it: the working state a
// view opens with, progress and unit texts, the 0.002 rule, the return stack
// and finishing a book.

import { defaultReadingState, detailsOf, type ReadingState, type Rec } from '../records';

export type ReadingMode = 'text' | 'comic' | 'pdf';

/** Smallest change of the relative position worth a save. */
export const OFFSET_STEP = 0.002;
export const FINISHED_OFFSET = 0.98;
export const RETURN_STACK_LIMIT = 20;

const clamp = (value: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, value));

function positiveInt(text: string): number | null {
  const n = Number(text);
  return text !== '' && Number.isInteger(n) && n >= 1 ? n : null;
}

/** The default state of a book that was never saved: its details' page of pages. */
export function stateFromDetails(book: Rec): ReadingState {
  const details = detailsOfBook(book);
  const state = defaultReadingState();
  const total = Math.min(9_999_999, positiveInt(details.pages) ?? 1);
  state.total = total;
  state.section = clamp(positiveInt(details.page) ?? 1, 1, total);
  return state;
}

function detailsOfBook(book: Rec) {
  try {
    return detailsOf(book.body?.properties ?? []);
  } catch {
    // Details that no longer pass the check still leave the book readable from the start.
    return { page: '', pages: '' };
  }
}

/** The working state: a deep copy of the stored one, else the book's default. */
export function openingState(stored: ReadingState | undefined, book: Rec): ReadingState {
  return stored ? (structuredClone(stored) as ReadingState) : stateFromDetails(book);
}

/** Adopts the section count of the opened document; the section is clamped to it. */
export function withTotal(state: ReadingState, total: number): ReadingState {
  const t = Math.max(1, Math.min(9_999_999, Math.floor(total)));
  const next: ReadingState = { ...state, total: t, section: clamp(state.section, 1, t) };
  // A mark past the end of a book that now converts shorter would make every
  // save invalid; it is kept, moved to the last section, rather than lost.
  next.marks = state.marks.map((m) => (m.section <= t ? m : { ...m, section: t }));
  return next;
}

/** The rounded progress percentage. */
export function progressPercent(mode: ReadingMode, section: number, offset: number, total: number): number {
  const done = mode === 'text' ? (section - 1 + offset) / total : section / total;
  return Math.round(clamp(done, 0, 1) * 100);
}

export interface PageOfSection {
  page: number;
  pages: number;
}

export function progressText(
  mode: ReadingMode,
  state: Pick<ReadingState, 'section' | 'offset' | 'total'>,
  paged?: PageOfSection,
): string {
  const base = `${progressPercent(mode, state.section, state.offset, state.total)}%`;
  return paged ? `${base} · ${paged.page} / ${paged.pages}` : base;
}

export function unitTexts(mode: ReadingMode) {
  return mode === 'text'
    ? { unit: 'Chapter', goTo: 'Go to chapter', position: 'Section' }
    : { unit: 'Page', goTo: 'Go to page', position: 'Page' };
}

export function positionText(mode: ReadingMode, section: number, total: number): string {
  return `${unitTexts(mode).position} ${section} of ${total}`;
}

export function formatLine(mode: ReadingMode, format: string, total: number): string {
  return mode === 'text' ? `${format} · ${total} chapters` : `${format} · ${total} pages`;
}

/** Parses the go-to field: an integer 1..total, else null. */
export function parseGoTo(text: string, total: number): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const n = Number(trimmed);
  return n >= 1 && n <= total ? n : null;
}

export const goToMessage = (total: number) => `Choose a number from 1 to ${total}.`;

/** Whether a newly measured offset replaces the stored one (and drops the anchor). */
export function offsetMoved(stored: number, measured: number): boolean {
  // The epsilon keeps a move of exactly 0.2% (0.502 − 0.5 in binary) below the line.
  return Math.abs(measured - stored) > OFFSET_STEP + 1e-9;
}

export function isFinished(state: Pick<ReadingState, 'section' | 'offset' | 'total'>): boolean {
  return state.section === state.total && state.offset >= FINISHED_OFFSET;
}

export interface ReturnPlace {
  section: number;
  offset: number;
  anchor?: number;
}

/** Pushes a place on the return stack, keeping the 20 most recent. */
export function pushReturn(stack: readonly ReturnPlace[], place: ReturnPlace): ReturnPlace[] {
  const next = [...stack, { ...place }];
  return next.length > RETURN_STACK_LIMIT ? next.slice(next.length - RETURN_STACK_LIMIT) : next;
}

export function popReturn(stack: readonly ReturnPlace[]): [ReturnPlace | undefined, ReturnPlace[]] {
  if (stack.length === 0) return [undefined, []];
  return [stack[stack.length - 1], stack.slice(0, -1)];
}

export const MESSAGES = {
  opening: 'Opening book…',
  returned: 'Returned to your earlier reading position.',
  finished: 'Book finished. Your place and highlights are saved.',
  noComicSearch: 'Text search is unavailable for image-only comics.',
  saving: 'Saving your place…',
  waiting: 'Changes waiting to save',
  onDevice: 'Your reading stays on this device',
  stillHere: 'Your reading changes are still here.',
  saveFallback: 'Could not save your reading position. Try again.',
} as const;
