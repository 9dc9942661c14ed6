// The export of one book's saved places and highlights to an unencrypted file:
// Markdown a note-taking app can take, or JSON with the marks as stored.

import type { ReadingMark } from '../records';

export const EXPORT_TEXTS = {
  heading: 'Export saved places & highlights',
  warning: 'This creates an unencrypted file containing quotes, notes and book details outside your vault.',
  markdown: 'Readable Markdown',
  json: 'Structured JSON',
  understand: 'I understand this copy is unencrypted',
  action: 'Export annotations',
  fallback: 'Could not export the annotations. Try again.',
} as const;

export type ExportFormat = 'markdown' | 'json';

export interface ExportBook {
  id: string;
  title: string;
  /** The stored file's name, or null for a book without a file. */
  file: string | null;
}

export interface ExportFile {
  name: string;
  type: string;
  text: string;
}

const ENTITIES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;' };

/** `&`, `<` and `>` as HTML entities, so no quoted text turns into markup in a Markdown viewer. */
export function escapeMarkup(text: string): string {
  return text.replace(/[&<>]/g, (c) => ENTITIES[c] ?? c);
}

export function annotationsJson(book: ExportBook, marks: readonly ReadingMark[]): ExportFile {
  const text = JSON.stringify(
    { version: 1, app: 'quib-read', book: { id: book.id, title: book.title, file: book.file }, marks },
    null,
    2,
  );
  return { name: 'quib-reading-annotations.json', type: 'application/json', text };
}

export function annotationsMarkdown(book: ExportBook, marks: readonly ReadingMark[]): ExportFile {
  const lines = [
    `# ${escapeMarkup(book.title)}`,
    '',
    `Book ID: ${escapeMarkup(book.id)}`,
    book.file === null ? '' : `Source file: ${escapeMarkup(book.file)}`,
    '',
  ];
  for (const mark of marks) {
    const kind = mark.kind === 'highlight' ? 'Highlight' : 'Saved place';
    lines.push(
      `## ${kind} · section ${mark.section}`,
      '',
      `Location: section ${mark.section}; relative position ${mark.offset}; ID ${escapeMarkup(mark.id)}`,
      '',
    );
    const quoted = mark.kind === 'highlight' && mark.quote !== undefined ? mark.quote : mark.label;
    for (const line of escapeMarkup(quoted).split(/\r\n|\r|\n/)) lines.push(`> ${line}`);
    lines.push('');
    if (mark.note) lines.push('Note:', '', escapeMarkup(mark.note), '');
  }
  return {
    name: 'quib-reading-annotations.md',
    type: 'text/markdown;charset=utf-8',
    text: lines.join('\n'),
  };
}

export function annotationsFile(format: ExportFormat, book: ExportBook, marks: readonly ReadingMark[]) {
  return format === 'json' ? annotationsJson(book, marks) : annotationsMarkdown(book, marks);
}
