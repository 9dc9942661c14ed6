import { fail, MSG } from './errors';

const SKIPPED_GROUPS = new Set([
  'fonttbl',
  'colortbl',
  'stylesheet',
  'info',
  'pict',
  'object',
  'header',
  'footer',
  'filetbl',
  'fldinst',
  'datastore',
  'xmlopen',
  'xmlattrname',
  'xmlattrvalue',
]);
const SIMPLE: Record<string, string> = {
  par: '\n\n',
  line: '\n\n',
  page: '\n\n',
  sect: '\n\n',
  tab: '\t',
  emdash: '—',
  endash: '–',
  bullet: '•',
  lquote: '’',
  rquote: '’',
  ldblquote: '”',
  rdblquote: '”',
};
const MAX_GROUPS = 100;
const cp1252 = new TextDecoder('windows-1252');

interface GroupState {
  skip: boolean;
  uc: number;
}

const isLetter = (c: string | undefined) =>
  c !== undefined && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
const isDigit = (c: string | undefined) => c !== undefined && c >= '0' && c <= '9';

/** Reduces an RTF document (decoded as Windows-1252) to its readable text. */
export function rtfToText(source: string): string {
  if (!source.startsWith('{\\rtf')) fail(MSG.rtfNot);
  const stack: GroupState[] = [];
  let state: GroupState = { skip: false, uc: 1 };
  let pending = 0;
  let out = '';
  const emit = (text: string) => {
    if (state.skip) return;
    if (pending > 0) {
      pending--;
      return;
    }
    out += text;
  };

  let i = 0;
  while (i < source.length) {
    const c = source[i] as string;
    if (c === '{') {
      if (stack.length >= MAX_GROUPS) fail(MSG.rtfComplex);
      stack.push(state);
      state = { ...state };
      i++;
    } else if (c === '}') {
      const outer = stack.pop();
      if (!outer) fail(MSG.rtfGroups);
      state = outer;
      i++;
    } else if (c === '\\') {
      const next = source[i + 1];
      if (isLetter(next)) {
        let j = i + 1;
        while (isLetter(source[j])) j++;
        const word = source.slice(i + 1, j);
        const numberStart = j;
        if (source[j] === '-' && isDigit(source[j + 1])) j++;
        while (isDigit(source[j])) j++;
        const param = j > numberStart ? Number(source.slice(numberStart, j)) : undefined;
        if (source[j] === ' ') j++;
        i = j;
        if (SKIPPED_GROUPS.has(word)) state.skip = true;
        else if (word === 'bin') {
          const count = param ?? 0;
          if (count < 0 || i + count > source.length) fail(MSG.rtfBinary);
          i += count;
        } else if (word === 'uc') {
          if (param !== undefined && param >= 0 && param <= 16) state.uc = param;
        } else if (!state.skip) {
          if (word === 'u' && param !== undefined) {
            const unit = param < 0 ? param + 65536 : param;
            out += String.fromCharCode(unit & 0xffff);
            pending = state.uc;
          } else if (word in SIMPLE) emit(SIMPLE[word] as string);
        }
      } else if (next === "'") {
        const hex = source.slice(i + 2, i + 4);
        if (!/^[0-9a-fA-F]{2}$/.test(hex)) fail(MSG.rtfChar);
        emit(cp1252.decode(Uint8Array.of(parseInt(hex, 16))));
        i += 4;
      } else if (next === '\\' || next === '{' || next === '}') {
        emit(next);
        i += 2;
      } else if (next === '*') {
        state.skip = true;
        i += 2;
      } else if (next === '~') {
        emit('\u00a0');
        i += 2;
      } else {
        i += next === undefined ? 1 : 2;
      }
    } else {
      if (c !== '\r' && c !== '\n') emit(c);
      i++;
    }
  }
  if (stack.length > 0) fail(MSG.rtfGroups);
  return out.trim();
}
