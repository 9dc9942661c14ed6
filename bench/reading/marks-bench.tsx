// Page side of the marks benchmark: find in book over a large EPUB (every
// section) and over a generated 1,200-page PDF (the first 1,000 pages, cold
// and with the page texts cached), painting 200 highlights into one section,
// and the annotation notebook's search over 20,000 marks, keystroke by
// keystroke. Every figure comes with the longest stall of a 4 ms timer.
import { computed, signal } from '@preact/signals';
import { render } from 'preact';
import { note } from '../../ui/records/testing/fixtures';
import type { ReadingMark, ReadingState } from '../../ui/records';
import { defaultReadingState } from '../../ui/records';
import { ReadingView, type ReadingController } from '../../ui/reading';
import { clearMarks, paintMarks, type PaintRange } from '../../ui/reading/paint';
import { NotebookDialog } from '../../ui/library/notebook-dialog';
import { notebookIndex } from '../../ui/library/notebook';
import type { Library } from '../../ui/library/controller';
import type { LibraryBook } from '../../ui/library/model';
import { painted, watchStalls } from './frames';
import '../../ui/kit/tokens.css';
import '../../ui/kit/controls.css';

declare global {
  interface Window {
    __searchEpub: (path: string) => Promise<SearchFigures>;
    __searchPdf: (pages: number) => Promise<SearchFigures>;
    __paintHighlights: (count: number) => Promise<PaintFigures>;
    __notebookTyping: (marks: number) => Promise<TypingFigures>;
  }
}

export interface SearchRound {
  first: number;
  complete: number;
  stall: number;
  status: string;
}

export interface SearchFigures {
  query: string;
  sections: number;
  chars: number;
  cold: SearchRound;
  warm: SearchRound;
}

export interface PaintFigures {
  chars: number;
  runs: number[];
  framed: number[];
  /** Moving the search hit with the highlights in place. */
  repaints: number[];
  /** Putting the section's text in and laying it out, with the marks painted first and without. */
  rendered: { marked: number[]; plain: number[] };
  stall: number;
  moved: boolean;
}

export interface TypingFigures {
  marks: number;
  /** Per keystroke: the page's own work (search, render, layout) and the time to the painted frame. */
  keys: Array<{ query: string; work: number; ms: number; count: string }>;
  stall: number;
}

const host = document.getElementById('host')!;
host.style.width = '1100px';
host.style.height = '760px';

async function mountReader(
  file: { name: string; bytes: Uint8Array } | null,
  body = '',
): Promise<ReadingController> {
  render(null, host);
  let reader: ReadingController | null = null;
  const stored: ReadingState = { ...defaultReadingState(), total: 1 };
  render(
    <ReadingView
      book={note('note:bench', 'Bench')}
      file={file}
      body={body}
      stored={stored}
      readStored={() => stored}
      save={async () => undefined}
      active
      onReady={(r) => (reader = r)}
    />,
    host,
  );
  for (;;) {
    const r = reader as ReadingController | null;
    if (r && !r.loading.peek() && !r.drawing.peek()) break;
    if (r?.alert.peek()) throw new Error(r.alert.peek());
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  await painted();
  return reader!;
}

/** One search: time to the first results on screen and to the count sentence. */
async function timeSearch(reader: ReadingController, query: string): Promise<SearchRound> {
  reader.openFind();
  await painted();
  const stalls = watchStalls();
  const started = performance.now();
  let first = -1;
  const done = reader.runSearch(query);
  const watchFirst = async () => {
    while (first < 0) {
      const view = reader.search.view.peek();
      if (view.results.length > 0 || (!view.running && view.query === query)) {
        await painted();
        first = performance.now() - started;
        return;
      }
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
  };
  await Promise.all([done, watchFirst()]);
  await painted();
  const complete = performance.now() - started;
  const view = reader.search.view.peek();
  return { first, complete, stall: stalls(), status: view.error || view.status };
}

/**
 * A phrase of the book that occurs between 10 and 90 times, from the first
 * sections to the last: the search shows results early and still runs
 * through every section.
 */
function spreadQuery(texts: string[]): string {
  const lowered = texts.map((t) => t.toLowerCase());
  const late = Math.floor(texts.length * 0.75);
  for (let s = 1; s < Math.min(texts.length, 6); s++) {
    const text = texts[s]!;
    for (let at = 0; at < text.length - 10; at += 53) {
      const phrase = text.slice(at, at + 6);
      if (/\s/.test(phrase)) continue;
      const lower = phrase.toLowerCase();
      let count = 0;
      let lastSection = -1;
      for (const [i, t] of lowered.entries()) {
        const n = t.split(lower).length - 1;
        count += n;
        if (n > 0) lastSection = i;
        if (count > 90) break;
      }
      if (count >= 10 && count <= 90 && lastSection >= late) return phrase;
    }
  }
  return texts.at(-1)!.slice(0, 12);
}

window.__searchEpub = async (path) => {
  const response = await fetch(`/corpus/${path}`);
  const bytes = new Uint8Array(await response.arrayBuffer());
  const reader = await mountReader({ name: path.slice(path.lastIndexOf('/') + 1), bytes });
  const sections = reader.book.peek()!.sections;
  const texts = sections.map((s) => s.text);
  const query = spreadQuery(texts);
  const cold = await timeSearch(reader, query);
  const warm = await timeSearch(reader, query);
  return { query, sections: sections.length, chars: texts.reduce((n, t) => n + t.length, 0), cold, warm };
};

/** A PDF of `pages` pages of text in a standard font, the word "lighthouse" on every 250th page. */
function generatedPdf(pages: number): Uint8Array {
  const words = ['river', 'mill', 'harbour', 'orchard', 'willow', 'meadow', 'ferry', 'tower', 'stone'];
  const objects: string[] = [];
  objects[1] = '<< /Type /Catalog /Pages 2 0 R >>';
  objects[3] = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>';
  const kids: string[] = [];
  for (let p = 0; p < pages; p++) {
    const pageObject = 4 + p * 2;
    const contentObject = pageObject + 1;
    kids.push(`${pageObject} 0 R`);
    const lines: string[] = [];
    for (let l = 0; l < 48; l++) {
      let line = `Page ${p + 1} line ${l + 1}:`;
      for (let w = 0; line.length < 84; w++) line += ` ${words[(p * 7 + l * 3 + w) % words.length]}`;
      if (l === 20 && p % 250 === 124) line += ' lighthouse';
      lines.push(`(${line}) Tj T*`);
    }
    const stream = `BT /F1 9 Tf 11 TL 40 800 Td ${lines.join(' ')} ET`;
    objects[pageObject] =
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents ${contentObject} 0 R >>`;
    objects[contentObject] = `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`;
  }
  objects[2] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages} >>`;
  let out = '%PDF-1.4\n';
  const offsets: number[] = [];
  for (let i = 1; i < objects.length; i++) {
    offsets[i] = out.length;
    out += `${i} 0 obj\n${objects[i]}\nendobj\n`;
  }
  const xref = out.length;
  out += `xref\n0 ${objects.length}\n0000000000 65535 f \n`;
  for (let i = 1; i < objects.length; i++) out += `${String(offsets[i]).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return new TextEncoder().encode(out);
}

window.__searchPdf = async (pages) => {
  const reader = await mountReader({ name: 'generated.pdf', bytes: generatedPdf(pages) });
  const query = 'LightHouse';
  const cold = await timeSearch(reader, query);
  const warm = await timeSearch(reader, query);
  return { query, sections: reader.state.peek().total, chars: 0, cold, warm };
};

function sampleText(chars: number): string {
  const parts: string[] = [];
  let length = 0;
  for (let i = 0; length < chars; i++) {
    const sentence = `Sentence ${i} follows the river past the mill and the orchard.${i % 6 === 5 ? '\n\n' : ' '}`;
    parts.push(sentence);
    length += sentence.length;
  }
  return parts.join('').slice(0, chars);
}

window.__paintHighlights = async (count) => {
  const reader = await mountReader(null, sampleText(95_000));
  const text = host.querySelector<HTMLElement>('.kavra-reading-text')!;
  const surface = host.querySelector<HTMLElement>('.kavra-reading-surface')!;
  surface.scrollTop = (surface.scrollHeight - surface.clientHeight) / 2;
  await painted();
  const chars = text.textContent!.length;
  const step = Math.floor(chars / count);
  const ranges: PaintRange[] = Array.from({ length: count }, (_, i) => ({
    start: i * step + 5,
    end: i * step + 5 + Math.min(step - 10, 180),
    kind: 'highlight',
    id: `h${i}`,
  }));
  ranges.push({ start: 50 * step, end: 50 * step + 40, kind: 'search', id: 'search-hit' });
  const before = reader.state.peek().offset;
  const anchorBefore = surface.scrollTop;
  const runs: number[] = [];
  const framed: number[] = [];
  const stalls = watchStalls();
  for (let i = 0; i < 15; i++) {
    // Each round paints into the section as a render leaves it: no marks yet.
    clearMarks(text);
    await painted();
    const started = performance.now();
    paintMarks(text, ranges);
    // Laid out as the engine must before it can paint.
    void text.getBoundingClientRect().height;
    runs.push(performance.now() - started);
    await painted();
    framed.push(performance.now() - started);
  }
  // Choosing another search result with the 200 highlights in place: the hit
  // moves, and only the runs it leaves and enters are painted again.
  const repaints: number[] = [];
  for (let i = 0; i < 15; i++) {
    await painted();
    const at = (60 + i * 7) * step + 20;
    const moved = ranges.slice(0, -1).concat({ start: at, end: at + 40, kind: 'search', id: 'search-hit' });
    const started = performance.now();
    paintMarks(text, moved);
    void text.getBoundingClientRect().height;
    repaints.push(performance.now() - started);
  }
  const moved = surface.scrollTop !== anchorBefore || reader.state.peek().offset !== before;
  const stall = stalls();
  // As the view renders a section: its text goes in unmarked, the marks are
  // painted before the engine lays it out, once. The same render without
  // marks, in turns, shows what painting adds to it.
  clearMarks(text);
  const pristine = text.cloneNode(true);
  const rendered = { marked: [] as number[], plain: [] as number[] };
  for (let i = 0; i < 10; i++) {
    for (const marked of [true, false]) {
      await painted();
      const started = performance.now();
      text.replaceChildren(...pristine.cloneNode(true).childNodes);
      if (marked) paintMarks(text, ranges);
      void text.getBoundingClientRect().height;
      rendered[marked ? 'marked' : 'plain'].push(performance.now() - started);
    }
  }
  return { chars, runs, framed, repaints, rendered, stall, moved };
};

/** 100 books of 200 marks each (20,000), in the library's book shape. */
function notebookLibrary(total: number): Library {
  const books: LibraryBook[] = [];
  const reading: Record<string, ReadingState> = {};
  const perBook = 200;
  for (let b = 0; b * perBook < total; b++) {
    const id = `note:book-${b}`;
    books.push({
      id,
      title: `Book ${b} of the harbour`,
      created: '2026-12-14T09:00:00',
      updated: '2026-12-14T09:00:00',
      addedAt: b,
      updatedAt: b,
      details: {
        author: '',
        pages: '',
        page: '',
        status: '',
        source: '',
        tags: '',
      } as LibraryBook['details'],
      series: { name: '', position: '' },
      file: null,
      format: 'text',
      reading: null,
      bookmarked: false,
    });
    const marks: ReadingMark[] = [];
    for (let m = 0; m < perBook; m++) {
      const quote = `Passage ${m} of book ${b}: the river past the mill and the ${m % 37 === 0 ? 'lighthouse' : 'orchard'} beyond it, where the ferry waits.`;
      marks.push({
        id: `m-${b}-${m}`,
        kind: 'highlight',
        section: 1 + (m % 20),
        offset: 0.5,
        label: quote.slice(0, 120),
        quote,
        start: m * 200,
        end: m * 200 + quote.length,
        ...(m % 3 === 0 ? { note: `Note ${m}: remember the keeper of the light at ${b}.` } : {}),
      });
    }
    reading[id] = { ...defaultReadingState(), total: 20, marks };
  }
  const index = computed(() => notebookIndex(books, reading));
  // The dialog reads the index and calls these; nothing here opens a book.
  return {
    notebookIndex: index,
    notebookOpen: signal(true),
    closeNotebook: () => undefined,
    openPassage: async () => null,
  } as unknown as Library;
}

window.__notebookTyping = async (marks) => {
  render(null, host);
  const library = notebookLibrary(marks);
  // The index is built once per stored state, before the first keystroke.
  void library.notebookIndex.value;
  render(<NotebookDialog library={library} />, host);
  await painted();
  const field = host.querySelector<HTMLInputElement>('.kavra-notebook-search')!;
  const keys: TypingFigures['keys'] = [];
  const stalls = watchStalls();
  for (const query of [
    'l',
    'li',
    'lig',
    'ligh',
    'light',
    'lighth',
    'lightho',
    'lighthouse',
    'lighthous',
    'k',
  ]) {
    const started = performance.now();
    field.value = query;
    field.dispatchEvent(new Event('input', { bubbles: true }));
    // The dialog renders in a microtask; then the rows are laid out.
    await Promise.resolve();
    void host.querySelector('dialog')?.getBoundingClientRect();
    const work = performance.now() - started;
    await painted();
    keys.push({
      query,
      work,
      ms: performance.now() - started,
      count: host.querySelector('.kavra-notebook-count')?.textContent ?? '',
    });
  }
  const stall = stalls();
  render(null, host);
  return { marks, keys, stall };
};
