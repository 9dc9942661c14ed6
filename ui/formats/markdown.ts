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
import { Lexer, Marked } from 'marked';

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
  });
  return markdown;
}

/** The library's HTML for one part of a Markdown book. */
export function markdownToHtml(text: string): string {
  return library().parse(text, { async: false });
}
