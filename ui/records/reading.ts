// Reading states: position, appearance and marks of one book, and the limits of the
// notebook's reading map.

import { invalid } from './errors';
import { REFERENCE_RE } from './ids';
import { JsonTextCache } from './json-text';

export const MAX_READING_ENTRIES = 20_000;
export const MAX_READING_CHARS = 2_097_152;
export const MAX_MARKS = 200;
const MAX_SECTION = 9_999_999;
const MAX_ANCHOR = 32_000_000;

export const READING_FONTS = ['serif', 'book', 'classic', 'sans', 'humanist', 'mono'] as const;

export interface ReadingMark {
  id: string;
  kind: 'place' | 'highlight';
  section: number;
  offset: number;
  anchor?: number;
  label: string;
  note?: string;
  quote?: string;
  start?: number;
  end?: number;
}

export interface ReadingState {
  version: 1;
  section: number;
  offset: number;
  anchor?: number;
  total: number;
  options: Record<string, unknown>;
  marks: ReadingMark[];
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const intIn = (v: unknown, lo: number, hi: number) =>
  Number.isInteger(v) && (v as number) >= lo && (v as number) <= hi;
const numIn = (v: unknown, lo: number, hi: number) => isNum(v) && v >= lo && v <= hi;
const oneOf = (values: readonly unknown[]) => (v: unknown) => values.includes(v);
const range = (lo: number, hi: number) => (v: unknown) => numIn(v, lo, hi);

const APPEARANCE = 'Invalid reading appearance';
const COLOUR = 'Invalid reading colour';
const SPACING = 'Invalid reading spacing';
const TEXT_LAYOUT = 'Invalid reading text layout';
const COMIC = 'Invalid comic reading layout';
const isColour = (v: unknown) => typeof v === 'string' && /^#[0-9a-fA-F]{6}$/.test(v);

const OPTION_RULES: Record<string, [(v: unknown) => boolean, string]> = {
  font: [oneOf(READING_FONTS), APPEARANCE],
  size: [range(12, 48), APPEARANCE],
  lineHeight: [range(1.2, 2.8), APPEARANCE],
  width: [range(360, 1100), APPEARANCE],
  theme: [oneOf(['auto', 'light', 'sepia', 'dark']), APPEARANCE],
  layout: [oneOf(['scroll', 'pages']), APPEARANCE],
  zoom: [(v) => v === 0 || numIn(v, 50, 300), APPEARANCE],
  textColor: [isColour, COLOUR],
  paperColor: [isColour, COLOUR],
  letterSpacing: [range(-0.03, 0.2), SPACING],
  wordSpacing: [range(0, 0.5), SPACING],
  paragraphSpacing: [range(0, 2.5), SPACING],
  indent: [range(0, 3), SPACING],
  weight: [range(300, 700), SPACING],
  margin: [range(8, 100), SPACING],
  padding: [range(8, 100), SPACING],
  imageBrightness: [range(30, 100), SPACING],
  align: [oneOf(['start', 'justify']), TEXT_LAYOUT],
  hyphenate: [(v) => typeof v === 'boolean', TEXT_LAYOUT],
  comicFit: [oneOf(['page', 'width']), COMIC],
  direction: [oneOf(['ltr', 'rtl']), COMIC],
};

const STATE_FIELDS = new Set(['version', 'section', 'offset', 'anchor', 'total', 'options', 'marks']);
const PLACE_FIELDS = new Set(['id', 'kind', 'section', 'offset', 'anchor', 'label', 'note']);
const HIGHLIGHT_FIELDS = new Set([...PLACE_FIELDS, 'quote', 'start', 'end']);

function checkMark(mark: unknown, total: number, ids: Set<string>): void {
  const place = 'Invalid saved reading place';
  if (!isObj(mark)) throw invalid(place, 'marks');
  const allowed = mark.kind === 'highlight' ? HIGHLIGHT_FIELDS : PLACE_FIELDS;
  if (mark.kind !== 'place' && mark.kind !== 'highlight') throw invalid(place, 'marks');
  for (const key of Object.keys(mark)) if (!allowed.has(key)) throw invalid(place, 'marks');
  const id = mark.id;
  if (typeof id !== 'string' || id.length < 1 || id.length > 100 || ids.has(id))
    throw invalid(place, 'marks');
  ids.add(id);
  if (!intIn(mark.section, 1, total) || !numIn(mark.offset, 0, 1)) throw invalid(place, 'marks');
  if (typeof mark.label !== 'string' || mark.label.length > 200) throw invalid(place, 'marks');
  if (mark.note !== undefined) {
    if (typeof mark.note !== 'string') throw invalid(place, 'marks');
    if (mark.note.length > 4000) throw invalid('Annotation notes must be at most 4,000 characters', 'marks');
  }
  if (mark.anchor !== undefined && !intIn(mark.anchor, 0, MAX_ANCHOR))
    throw invalid('Invalid saved text anchor', 'marks');
  if (mark.kind === 'highlight') {
    const { quote, start, end } = mark;
    const ok =
      typeof quote === 'string' &&
      quote.length >= 1 &&
      quote.length <= 2000 &&
      quote.trim() !== '' &&
      intIn(start, 0, MAX_ANCHOR) &&
      intIn(end, 1, MAX_ANCHOR) &&
      (end as number) > (start as number);
    if (!ok) throw invalid('Invalid highlighted passage', 'marks');
  }
}

/** Checks one reading state; throws the first violation. */
export function checkReadingState(value: unknown): asserts value is ReadingState {
  const position = 'Invalid reading position';
  if (!isObj(value)) throw invalid(position, 'state');
  for (const key of Object.keys(value))
    if (!STATE_FIELDS.has(key)) throw invalid('Invalid reading state field', 'state');
  if (value.version !== 1) throw invalid(position, 'state');
  if (!intIn(value.total, 1, MAX_SECTION)) throw invalid(position, 'state');
  if (!intIn(value.section, 1, value.total as number)) throw invalid(position, 'state');
  if (!numIn(value.offset, 0, 1)) throw invalid(position, 'state');
  if (!isObj(value.options) || !Array.isArray(value.marks)) throw invalid(position, 'state');
  if (value.anchor !== undefined && !intIn(value.anchor, 0, MAX_ANCHOR)) {
    throw invalid('Invalid reading text anchor', 'state');
  }
  for (const [key, option] of Object.entries(value.options)) {
    const rule = OPTION_RULES[key];
    if (!rule) throw invalid('Invalid reading state field', 'options');
    if (!rule[0](option)) throw invalid(rule[1], 'options');
  }
  if (value.marks.length > MAX_MARKS)
    throw invalid('Keep up to 200 saved places and highlights per book.', 'marks');
  const ids = new Set<string>();
  for (const mark of value.marks) checkMark(mark, value.total as number, ids);
}

// Every save checks the whole reading map, but a save changes one state at
// most: a state object found valid is not checked again while it keeps the
// exact JSON form it was checked in (an edit in place is checked afresh).
const validStates = new JsonTextCache();

/** Checks one state of the map and returns the length of its JSON text. */
function checkedStateChars(state: unknown): number {
  const known = validStates.known(state);
  if (known !== undefined) return known.length;
  checkReadingState(state);
  const text = JSON.stringify(state);
  validStates.remember(state, text);
  return text.length;
}

/** Checks the notebook's reading map: size, keys, every state, then the 2 MiB allowance. */
export function checkReadingMap(reading: unknown): void {
  if (!isObj(reading)) throw invalid('Invalid reading library', 'reading');
  const keys = Object.keys(reading);
  if (keys.length > MAX_READING_ENTRIES) throw invalid('Invalid reading library', 'reading');
  let chars = 0;
  for (const key of keys) {
    if (!REFERENCE_RE.test(key)) throw invalid('Invalid reading record', 'reading');
    chars += checkedStateChars(reading[key]);
  }
  if (chars > MAX_READING_CHARS) throw invalid('Saved reading places exceed the 2 MiB allowance', 'reading');
}

/** The appearance a new book's reading state stores; the reading view adds its own defaults for the rest. */
export const DEFAULT_READING_OPTIONS = Object.freeze({
  font: 'serif',
  size: 20,
  lineHeight: 1.8,
  width: 680,
  theme: 'auto',
  layout: 'scroll',
  zoom: 0,
} as const);

export function defaultReadingState(): ReadingState {
  return {
    version: 1,
    section: 1,
    offset: 0,
    total: 1,
    options: { ...DEFAULT_READING_OPTIONS },
    marks: [],
  };
}
