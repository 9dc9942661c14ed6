// The search palette (Ctrl/⌘ K): books and three commands, matched like the
// collection's search; a query starting with ">" looks at commands only.
import type { LibraryBook } from './model';
import { keywordText, matchesWords, normalizeSearch, searchWords } from './search';
import { displayTitle } from './texts';
import { READING_SHORTCUTS } from '../reading/shortcuts';

export const PALETTE_TITLE = 'Search books and commands';
export const PALETTE_LIMIT = 60;

export type PaletteCommand = 'import' | 'settings' | 'notebook';

/** A command the window adds to the palette (back up, restore, lock, theme). */
export interface HostCommand {
  id: string;
  title: string;
  run(): void;
}

export type PaletteEntry =
  | { kind: 'book'; id: string; title: string; subtitle: string }
  | { kind: 'command'; command: PaletteCommand; title: string }
  | { kind: 'host'; command: HostCommand; title: string };

const COMMANDS: ReadonlyArray<{ command: PaletteCommand; title: string }> = [
  { command: 'import', title: 'Import books' },
  { command: 'settings', title: 'Settings' },
  { command: 'notebook', title: 'Annotation notebook' },
];

/** `books` are the active books in library order; `host` commands follow the library's own. */
export function paletteResults(
  books: readonly LibraryBook[],
  query: string,
  host: readonly HostCommand[] = [],
): PaletteEntry[] {
  const commandsOnly = query.trimStart().startsWith('>');
  const words = searchWords(commandsOnly ? query.trimStart().slice(1) : query);
  const results: PaletteEntry[] = [];
  for (const { command, title } of COMMANDS) {
    if (matchesWords(normalizeSearch(title), words)) results.push({ kind: 'command', command, title });
  }
  for (const command of host) {
    if (matchesWords(normalizeSearch(command.title), words))
      results.push({ kind: 'host', command, title: command.title });
  }
  if (!commandsOnly) {
    for (const book of books) {
      if (results.length >= PALETTE_LIMIT) break;
      if (matchesWords(keywordText(book), words)) {
        results.push({ kind: 'book', id: book.id, title: displayTitle(book), subtitle: book.details.author });
      }
    }
  }
  return results.slice(0, PALETTE_LIMIT);
}

export interface KeyHint {
  keys: string;
  label: string;
}

/** The reading view's shortcuts as this keyboard names them, for the palette's foot. */
export function readingKeyHints(nav: Pick<Navigator, 'platform' | 'userAgent'> | undefined): KeyHint[] {
  const mac = /mac|iphone|ipad|ipod/i.test(nav?.platform || nav?.userAgent || '');
  const keys = (hint: string) =>
    hint
      .split('+')
      .map((key) =>
        key === 'mod' ? (mac ? '⌘' : 'Ctrl') : key === 'shift' ? (mac ? '⇧' : 'Shift') : key.toUpperCase(),
      )
      .join(mac ? '' : '+');
  return [
    { keys: keys(READING_SHORTCUTS.find), label: 'Find in book' },
    { keys: keys(READING_SHORTCUTS.savePlace), label: 'Save place' },
    { keys: keys(READING_SHORTCUTS.highlight), label: 'Highlight selection' },
  ];
}
