// Find in book: a literal, case-insensitive match of the reader's query over
// the texts of the sections (or PDF pages) in order. Case is folded the
// Unicode way (ß finds SS, Σ finds ς) and text is compared in composed form,
// yet every match is reported as a character range of the section's own text,
// which is what painting and jumping count in.

import { nextTask } from '../kit/work-slices';

export const MAX_QUERY = 200;
export const MAX_MATCHES = 100;
export const PDF_SEARCH_PAGES = 1000;
/** Sections searched between two pauses that let the interface breathe. */
export const SECTIONS_PER_PAUSE = 12;
const BEFORE = 45;
const AFTER = 90;

export interface Folded {
  /** The text with case folded and in composed form. */
  folded: string;
  /** Index in the original text of each folded character, and one past the end; null when they coincide. */
  map: Int32Array | null;
  length: number;
}

const FINAL_SIGMA = /ς/g;
// A base character with its combining marks: composed and folded as one.
const CLUSTER = /\P{M}\p{M}*|\p{M}+/gu;

function foldCase(text: string): string {
  // Upper then lower folds the characters whose lower case is not their fold
  // (ß, ſ, ligatures, final sigma's context); ς is folded to σ by hand.
  return text.toUpperCase().toLowerCase().replace(FINAL_SIGMA, 'σ');
}

/** Folds a query the way texts are folded. */
export function foldQuery(query: string): string {
  return foldCase(query.normalize('NFC'));
}

// Stretches of a text are folded on their own, so that one decomposed accent
// or lengthening letter sends only its own stretch the slow way, not a whole
// long chapter. A stretch ends before a character that nothing before it
// composes with nor reorders across: Latin-1 and the basic Latin letters,
// kana, or a common CJK ideograph.
const STRETCH = 256;
function startsStretch(code: number): boolean {
  return (
    code < 0x300 ||
    (code >= 0x3041 && code <= 0x3096) ||
    (code >= 0x30a1 && code <= 0x30fa) ||
    (code >= 0x4e00 && code <= 0x9fff)
  );
}

function foldsInPlace(piece: string, folded: string): boolean {
  // Folding only ever lengthens a character, so a piece in composed form that
  // folds to the same length folds character for character.
  return folded.length === piece.length && piece.normalize('NFC') === piece;
}

/** Folds a text, keeping the way back to its own character positions. */
export function foldText(text: string): Folded {
  const quick = foldCase(text);
  if (foldsInPlace(text, quick)) return { folded: quick, map: null, length: text.length };
  const parts: string[] = [];
  const map: number[] = [];
  for (let from = 0; from < text.length;) {
    let to = Math.min(text.length, from + STRETCH);
    while (to < text.length && !startsStretch(text.charCodeAt(to))) to++;
    const piece = text.slice(from, to);
    const folded = foldCase(piece);
    if (foldsInPlace(piece, folded)) {
      parts.push(folded);
      for (let i = from; i < to; i++) map.push(i);
    } else {
      for (const match of piece.matchAll(CLUSTER)) {
        const cluster = foldCase(match[0].normalize('NFC'));
        parts.push(cluster);
        for (let i = 0; i < cluster.length; i++) map.push(from + match.index);
      }
    }
    from = to;
  }
  map.push(text.length);
  return { folded: parts.join(''), map: Int32Array.from(map), length: text.length };
}

/** Where a range of the folded text lies in the original text. */
function original(f: Folded, start: number, end: number): [number, number] {
  const map = f.map;
  if (!map) return [start, end];
  // The end stops after the whole cluster that the last folded character came from.
  const last = map[end - 1]!;
  let next = end;
  while (next < map.length - 1 && map[next] === last) next++;
  return [map[start]!, map[next]!];
}

/** Start and end of every match, in the text's own positions, up to `limit`. */
export function findIn(f: Folded, folded: string, limit: number): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  if (!folded) return out;
  for (let at = f.folded.indexOf(folded); at >= 0 && out.length < limit;) {
    out.push(original(f, at, at + folded.length));
    at = f.folded.indexOf(folded, at + folded.length);
  }
  return out;
}

export interface Snippet {
  before: string;
  match: string;
  after: string;
  /** The text goes on before or after the snippet. */
  clipped: { before: boolean; after: boolean };
}

const isHigh = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLow = (code: number) => code >= 0xdc00 && code <= 0xdfff;
const spaced = (text: string) => text.replace(/\s+/g, ' ');

/** 45 characters before the match to 90 after its end, white space run together. */
export function snippetOf(text: string, start: number, end: number): Snippet {
  let from = Math.max(0, start - BEFORE);
  let to = Math.min(text.length, end + AFTER);
  // Never half a character at either edge.
  if (from > 0 && isLow(text.charCodeAt(from))) from++;
  if (to < text.length && isHigh(text.charCodeAt(to - 1))) to--;
  return {
    before: spaced(text.slice(from, start)).trimStart(),
    match: spaced(text.slice(start, end)),
    after: spaced(text.slice(end, to)).trimEnd(),
    clipped: { before: from > 0, after: to < text.length },
  };
}

export interface SearchHit {
  section: number;
  start: number;
  end: number;
}

export interface SearchResult extends SearchHit {
  snippet: Snippet;
}

export interface SearchOutcome {
  results: SearchResult[];
  /** The 100-match limit stopped the search. */
  limited: boolean;
  /** Sections searched (PDF: pages); fewer than the book has when pages were left out. */
  searched: number;
  total: number;
}

/** Where the texts come from: a section's text now, or a page's text when read. */
export interface SearchSource {
  total: number;
  /** How many sections to search (PDF: the first 1,000 pages). */
  limit: number;
  text(section: number): string | Promise<string>;
  /** The folded form, when the source keeps it. */
  folded?(section: number, text: string): Folded;
}

export class SearchAbandoned extends Error {
  constructor() {
    super('The search was replaced by a newer one.');
  }
}

export interface SearchRun {
  /** False once a newer search or closing the view abandoned this one. */
  current(): boolean;
  /** Results so far, after every pause. */
  progress?(results: readonly SearchResult[], searched: number): void;
  /** The pause between groups of sections; a task of its own by default. */
  pause?(): Promise<void>;
}

/**
 * Searches the sections in order, pausing after every 12th; rejects with
 * `SearchAbandoned` when the run stops being current.
 */
export async function searchBook(
  source: SearchSource,
  query: string,
  run: SearchRun,
): Promise<SearchOutcome> {
  const folded = foldQuery(query.trim().slice(0, MAX_QUERY));
  const results: SearchResult[] = [];
  const last = Math.min(source.total, source.limit);
  let searched = 0;
  const pause = run.pause ?? nextTask;
  for (let section = 1; section <= last && results.length < MAX_MATCHES; section++) {
    const text = await source.text(section);
    if (!run.current()) throw new SearchAbandoned();
    const f = source.folded ? source.folded(section, text) : foldText(text);
    for (const [start, end] of findIn(f, folded, MAX_MATCHES - results.length)) {
      results.push({ section, start, end, snippet: snippetOf(text, start, end) });
    }
    searched = section;
    if (section % SECTIONS_PER_PAUSE === 0 && section < last) {
      run.progress?.(results.slice(), searched);
      await pause();
      if (!run.current()) throw new SearchAbandoned();
    }
  }
  // The limit may stop the search before the last section: it was reached, not cut.
  const limited = results.length >= MAX_MATCHES;
  return { results, limited, searched: limited ? searched : last, total: source.total };
}

/** "Showing the first 100 matches.", else "{n} match(es)" and " in the first {k} pages" when pages were left out. */
export function searchStatus(outcome: SearchOutcome): string {
  if (outcome.limited) return `Showing the first ${MAX_MATCHES} matches.`;
  const n = outcome.results.length;
  const count = `${n} ${n === 1 ? 'match' : 'matches'}`;
  const skipped = outcome.searched < outcome.total ? ` in the first ${outcome.searched} pages` : '';
  return `${count}${skipped}.`;
}
