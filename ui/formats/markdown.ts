// Markdown to HTML through the markdown library, made fast in WebKitGTK.
//
// The library matches each block and inline rule, a pattern anchored with
// "^", against all the text still to read. WebKitGTK 2.50 runs patterns its
// compiler cannot take (nested counted groups, back-references) in an
// interpreter that tries the anchored pattern at every position of the text
// before it gives up: each failed match costs time in proportion to the text,
// and a 0.29 MiB manual took 8-10 s to open (14 s for one 100,000-character
// part, where Chromium takes 49 ms for the whole file). A sticky pattern is
// tried at one position only. So every rule anchored at the start in all of
// its top-level alternatives is swapped once for the same pattern made sticky,
// read from the start of the text each time: the same matches, in one try.
//
// One rule stays slow in that interpreter even so: the underlined (setext)
// heading, whose lazy scan of a whole paragraph cost about 15 ms a try on the
// manual. It can only match when a line of "=" or "-" follows before the
// paragraph's first blank line, which a plain search finds at once; without
// one the rule is skipped, with one the library's own rule decides.
//
// The library also lexes every quote, list item, emphasis and link within its
// parent by recursion, and re-reads the rest of the text at every level: a
// file of 100,000 nested quotes froze the page for seconds and then ran it
// out of stack. Nesting past what the sanitiser keeps is refused instead,
// first by one linear reading of the text, then inside the library.
import { Lexer, Marked, type MarkedOptions, type Token, type TokensList } from 'marked';
import { fail, MSG } from './errors';
import { MAX_DEPTH } from './sanitize';

/** True when `source` can match only at the start: each top-level alternative begins with "^". */
export function anchoredAtStart(source: string): boolean {
  let depth = 0;
  let inClass = false;
  const starts: number[] = [0];
  for (let i = 0; i < source.length; i++) {
    const c = source[i];
    if (c === '\\') {
      i++;
    } else if (inClass) {
      if (c === ']') inClass = false;
    } else if (c === '[') {
      inClass = true;
    } else if (c === '(') {
      depth++;
    } else if (c === ')') {
      depth--;
    } else if (c === '|' && depth === 0) {
      starts.push(i + 1);
    }
  }
  return starts.every((start) => source[start] === '^');
}

/** A rule tried only at the start of the text it is given, whatever it was last used on. */
class StartRule extends RegExp {
  override exec(text: string): RegExpExecArray | null {
    this.lastIndex = 0;
    return super.exec(text);
  }
}

type RuleTable = Record<string, unknown>;

/** Swaps, in place, every rule of the tables that only matches at the start. Returns how many. */
export function makeStartRulesSticky(tables: readonly RuleTable[]): number {
  let swapped = 0;
  for (const table of tables) {
    for (const [name, rule] of Object.entries(table)) {
      if (!(rule instanceof RegExp) || rule instanceof StartRule) continue;
      // Global, multiline or sticky rules search or keep a position: left as they are.
      if (/[gmy]/.test(rule.flags) || !anchoredAtStart(rule.source)) continue;
      table[name] = new StartRule(rule.source, `${rule.flags}y`);
      swapped++;
    }
  }
  return swapped;
}

const BLANK_LINE = /\n\s*?\n/;
const UNDERLINE = /\n {0,3}(?:=+|-+) *(?:\n|$)/;

/**
 * Whether an underlined heading can start at the head of `src`: its text runs
 * up to a line of "=" or "-", and never over a blank line.
 */
export function mayBeUnderlinedHeading(src: string): boolean {
  const blank = src.search(BLANK_LINE);
  return UNDERLINE.test(blank < 0 ? src : src.slice(0, blank + 1));
}

interface Container {
  quote: boolean;
  /** For a list item: the columns its content is indented by. */
  indent: number;
}

const LIST_MARKER = /^(?:[-+*]|\d{1,9}[.)])(?=[ \t]|$)/;
const FENCE = /^(?:`{3,}|~{3,})/;
const ASCII_PUNCTUATION = /[!-/:-@[-`{-~]/;
const PUNCTUATION = /[\p{P}\p{S}]/u;
const SPACE = /\s/;
const WEB_ADDRESS = /^(?:https?:\/\/|www\.)/i;
/** Indentation past this many columns means the same as this many here. */
const MAX_COLUMNS = 64;

/** Columns of white space from `at` (a tab counts as four), up to `MAX_COLUMNS`. */
function leading(line: string, at: number): number {
  let columns = 0;
  for (let i = at; i < line.length && columns < MAX_COLUMNS; i++) {
    if (line[i] === ' ') columns++;
    else if (line[i] === '\t') columns += 4;
    else break;
  }
  return columns;
}

/** Index after `columns` columns of white space from `at`. */
function skip(line: string, at: number, columns: number): number {
  let i = at;
  for (let seen = 0; seen < columns && i < line.length; i++) seen += line[i] === '\t' ? 4 : 1;
  return i;
}

/**
 * From where on a line is a thematic break (three or more of one of `-`, `*`,
 * `_`, with only blanks between): a list marker there is no list. Read once
 * from the end, so a line of 50,000 markers costs one pass, not 50,000.
 */
function breakFrom(line: string): number {
  let kind = '';
  let count = 0;
  let from = line.length + 1;
  for (let i = line.length - 1; i >= 0; i--) {
    const c = line[i] as string;
    if (c === ' ' || c === '\t') continue;
    if (!kind && '-*_'.includes(c)) kind = c;
    if (c !== kind) break;
    if (++count >= 3) from = i;
  }
  return from;
}

interface Opener {
  at: number;
  count: number;
}

/**
 * Emphasis and strike-through as a reader pairs them within a paragraph:
 * delimiter runs that can open wait on a stack per kind, and a run that can
 * close takes the nearest opener of its kind, dropping openers of other kinds
 * inside the span. How deep the matched pairs nest is summed up per paragraph.
 */
class InlineNesting {
  private readonly stacks = new Map<string, Opener[]>();
  /** Pairs opening (+) and closing (−) at each position of the text. */
  private readonly change: Int32Array;
  private first = Infinity;
  private last = -1;
  /** The next `>` at or after the last place one was looked for (2^32 − 1: none). */
  private nextAngle = -1;
  /** End of the text an unclosed link destination ran over. */
  private searched = -1;
  deepest = 0;

  constructor(private readonly text: string) {
    this.change = new Int32Array(text.length + 1);
  }

  /** Reads the inline content of one line of a paragraph, `text[from, to)`. */
  read(from: number, to: number): void {
    const text = this.text;
    for (let i = from; i < to;) {
      const c = text[i] as string;
      if (c === '\\' && ASCII_PUNCTUATION.test(text[i + 1] ?? '')) {
        i += 2;
      } else if (c === '`') {
        i = this.codeSpanEnd(i, to);
      } else if (c === '|') {
        // Table cells are read one by one: nothing pairs across them.
        this.stacks.clear();
        i++;
      } else if (c === ']' && text[i + 1] === '(') {
        i = this.destinationEnd(i + 1, to);
      } else if (c === '<' && /[A-Za-z/!?]/.test(text[i + 1] ?? '')) {
        // A tag or an autolink: its characters are never emphasis.
        if (this.nextAngle < i) this.nextAngle = text.indexOf('>', i) >>> 0;
        i = this.nextAngle < to ? this.nextAngle + 1 : i + 1;
      } else if ((c === 'h' || c === 'w') && WEB_ADDRESS.test(text.slice(i, i + 8))) {
        while (i < to && !SPACE.test(text[i] as string)) i++;
      } else if (c === '*' || c === '_' || c === '~') {
        let end = i + 1;
        while (end < to && text[end] === c) end++;
        this.run(
          c,
          i,
          end,
          i === from ? '\n' : (text[i - 1] as string),
          end === to ? '\n' : (text[end] as string),
        );
        i = end;
      } else {
        i++;
      }
    }
  }

  /** Where a code span starting at `at` ends (its content is literal), or just past its backticks. */
  private codeSpanEnd(at: number, to: number): number {
    const text = this.text;
    let end = at + 1;
    while (end < to && text[end] === '`') end++;
    const ticks = text.slice(at, end);
    for (let next = text.indexOf(ticks, end); next >= 0 && next < to; next = text.indexOf(ticks, next + 1)) {
      let after = next + ticks.length;
      if (after > to) break;
      if (text[after] !== '`') return after;
      while (after < to && text[after] === '`') after++;
      next = after - 1;
    }
    return end;
  }

  /**
   * Past a link's destination in parentheses (which may hold balanced ones),
   * or past the parenthesis. Text an unclosed one ran over is not searched
   * again, so a line of them costs one pass.
   */
  private destinationEnd(at: number, to: number): number {
    if (at < this.searched) return at + 1;
    let depth = 0;
    let i = at;
    for (; i < to && !SPACE.test(this.text[i] as string); i++) {
      const c = this.text[i];
      if (c === '\\') i++;
      else if (c === '(') depth++;
      else if (c === ')' && --depth === 0) return i + 1;
    }
    this.searched = i;
    return at + 1;
  }

  private run(c: string, at: number, end: number, before: string, after: string): void {
    const spaceBefore = SPACE.test(before);
    const spaceAfter = SPACE.test(after);
    const punctuationBefore = PUNCTUATION.test(before);
    const punctuationAfter = PUNCTUATION.test(after);
    const left = !spaceAfter && (!punctuationAfter || spaceBefore || punctuationBefore);
    const right = !spaceBefore && (!punctuationBefore || spaceAfter || punctuationAfter);
    const canOpen = c === '_' ? left && (!right || punctuationBefore) : left;
    const canClose = c === '_' ? right && (!left || punctuationAfter) : right;
    let count = end - at;
    // Strike-through pairs runs of one or two tildes of the same length only.
    const kind = c === '~' ? `~${count}` : c;
    if (c === '~' && count > 2) return;
    const stack = this.stacks.get(kind) ?? [];
    this.stacks.set(kind, stack);
    while (canClose && count > 0 && stack.length > 0) {
      const opener = stack[stack.length - 1] as Opener;
      for (const [other, openers] of this.stacks) {
        if (other === kind) continue;
        while ((openers[openers.length - 1]?.at ?? -1) > opener.at) openers.pop();
      }
      let levels = 0;
      if (c === '~') {
        levels = 1;
        count = 0;
        opener.count = 0;
      }
      while (count > 0 && opener.count > 0) {
        const used = count >= 2 && opener.count >= 2 ? 2 : 1;
        count -= used;
        opener.count -= used;
        levels++;
      }
      this.pair(opener.at, at, levels);
      if (opener.count === 0) stack.pop();
    }
    if (canOpen && count > 0) stack.push({ at, count });
  }

  private pair(from: number, to: number, levels: number): void {
    (this.change[from] as number) += levels;
    (this.change[to] as number) -= levels;
    this.first = Math.min(this.first, from);
    this.last = Math.max(this.last, to);
  }

  /** Ends the paragraph: openers left are plain text, and the pairs' nesting is counted. */
  end(): void {
    this.stacks.clear();
    let depth = 0;
    for (let i = this.first; i <= this.last; i++) {
      depth += this.change[i] as number;
      this.change[i] = 0;
      if (depth > this.deepest) this.deepest = depth;
    }
    this.first = Infinity;
    this.last = -1;
  }
}

/**
 * How deep a Markdown text nests: quotes and list items read line by line as
 * a Markdown reader opens and continues them (markers, indentation, fenced
 * and indented code), and emphasis and strike-through paired within each
 * paragraph. Where text could be read two ways the shallower reading counts,
 * so the figure stays within what the library builds; it stops once past
 * `limit`.
 */
export function markdownNesting(text: string, limit = MAX_DEPTH): number {
  const open: Container[] = [];
  const inline = new InlineNesting(text);
  let fence: { marker: string; depth: number } | undefined;
  let html = false;
  let paragraph = false;
  let deepest = 0;
  const endParagraph = () => {
    if (paragraph) inline.end();
    paragraph = false;
    deepest = Math.max(deepest, inline.deepest);
  };
  for (let start = 0; start <= text.length && deepest <= limit;) {
    let stop = text.indexOf('\n', start);
    if (stop < 0) stop = text.length;
    const line = text.slice(start, stop);
    const lineStart = start;
    start = stop + 1;

    let at = 0;
    let kept = 0;
    for (const container of open) {
      const lead = leading(line, at);
      if (container.quote) {
        if (lead > 3 || line[skip(line, at, lead)] !== '>') break;
        at = skip(line, at, lead) + 1;
        if (line[at] === ' ' || line[at] === '\t') at++;
      } else if (at + lead < line.length) {
        if (lead < container.indent) break;
        at = skip(line, at, container.indent);
      }
      kept++;
    }
    if (kept < open.length) endParagraph();
    if (html && (kept < open.length || at + leading(line, at) >= line.length)) html = false;
    open.length = kept;
    if (fence && fence.depth > kept) fence = undefined;
    if (html) continue;
    if (fence) {
      const from = skip(line, at, leading(line, at));
      if (line.startsWith(fence.marker, from) && !line.slice(from).replace(/^([`~])\1*\s*$/, '')) {
        fence = undefined;
      }
      continue;
    }

    const thematic = breakFrom(line);
    const before = open.length;
    for (;;) {
      const lead = leading(line, at);
      if (lead > 3) break;
      const from = skip(line, at, lead);
      if (line[from] === '>') {
        open.push({ quote: true, indent: 0 });
        at = from + 1;
        if (line[at] === ' ' || line[at] === '\t') at++;
      } else {
        const marker = LIST_MARKER.exec(line.slice(from, from + 11))?.[0];
        if (!marker || from >= thematic) break;
        const gap = leading(line, from + marker.length);
        const blank = from + marker.length + gap >= line.length;
        const width = blank || gap > 4 ? 1 : gap;
        open.push({ quote: false, indent: lead + marker.length + width });
        at = skip(line, from + marker.length, width);
      }
      if (open.length > limit) return open.length;
    }
    deepest = Math.max(deepest, open.length);
    if (open.length > before) endParagraph();

    const lead = leading(line, at);
    const from = skip(line, at, lead);
    const opening = lead <= 3 ? FENCE.exec(line.slice(from, from + 3))?.[0] : undefined;
    if (!paragraph && lead <= 3 && line[from] === '<' && /[A-Za-z/!?]/.test(line[from + 1] ?? '')) {
      // Markup up to the next blank line, handed on as it stands.
      html = true;
      continue;
    }
    if (from >= line.length || opening || from >= thematic || (lead >= 4 && !paragraph)) {
      // A blank line, a fence, a rule or indented code: no inline content here.
      endParagraph();
      if (opening)
        fence = { marker: line.slice(from).match(/^([`~])\1*/)?.[0] ?? opening, depth: open.length };
      continue;
    }
    paragraph = true;
    inline.read(lineStart + from, lineStart + line.length);
  }
  endParagraph();
  return deepest;
}

/** Raised by the lexer below; the library adds to the message of what it rethrows, not to its type. */
class TooDeep extends Error {}

/**
 * The library's lexer with a count of how deep its recursion runs: block
 * reading recurses once per quote or list item, inline reading once per
 * emphasis, strike-through or link. Past the sanitiser's depth it stops.
 */
class NestingLexer<Output = string, Rendered = string> extends Lexer<Output, Rendered> {
  private depth = 0;

  private enter(): void {
    // The outermost call reads the text itself, not a nested part of it.
    if (++this.depth > MAX_DEPTH + 1) throw new TooDeep();
  }

  override blockTokens(src: string, tokens?: Token[], clipped?: boolean): Token[];
  override blockTokens(src: string, tokens?: TokensList, clipped?: boolean): TokensList;
  override blockTokens(src: string, tokens?: Token[], clipped?: boolean): Token[] {
    this.enter();
    try {
      return super.blockTokens(src, tokens, clipped);
    } finally {
      this.depth--;
    }
  }

  override inlineTokens(src: string, tokens?: Token[]): Token[] {
    this.enter();
    try {
      return super.inlineTokens(src, tokens);
    } finally {
      this.depth--;
    }
  }
}

let markdown: Marked | null = null;

function library(): Marked {
  if (markdown) return markdown;
  const { block, inline } = Lexer.rules as unknown as {
    block: Record<string, RuleTable>;
    inline: Record<string, RuleTable>;
  };
  makeStartRulesSticky([...Object.values(block), ...Object.values(inline)]);
  markdown = new Marked({
    tokenizer: {
      // `false` hands the text to the library's own rule; nothing means no heading here.
      lheading: (src: string) => (mayBeUnderlinedHeading(src) ? false : undefined),
    },
    hooks: {
      provideLexer: (block) =>
        block
          ? <Output, Rendered>(source: string, options?: MarkedOptions<Output, Rendered>) =>
              new NestingLexer(options).lex(source)
          : <Output, Rendered>(source: string, options?: MarkedOptions<Output, Rendered>) =>
              new NestingLexer(options).inlineTokens(source),
    },
  });
  return markdown;
}

/**
 * The library's rendering with its recursion bounded, on its own: what a
 * reading of the nesting beforehand could miss still ends in the sentence,
 * not in a stack overflow.
 */
export function renderBounded(part: string): string {
  try {
    return library().parse(part, { async: false });
  } catch (error) {
    if (error instanceof TooDeep) fail(MSG.chapterComplex);
    throw error;
  }
}

/** The library's HTML for one part of a Markdown book, refusing nesting no reader could show. */
export function markdownToHtml(part: string): string {
  if (markdownNesting(part) > MAX_DEPTH) fail(MSG.chapterComplex);
  return renderBounded(part);
}
