// Page side of the reading benchmark: opens a book in the real reading view
// and reports the time to the first painted text, then turns pages in paged
// layout and reports each turn's time to the next painted frame.
import { render } from 'preact';
import { note } from '../../ui/records/testing/fixtures';
import { ReadingView, type ReadingController } from '../../ui/reading';
import { painted, watchStalls } from './frames';
import './marks-bench';
import '../../ui/kit/tokens.css';

declare global {
  interface Window {
    __readingOpen: (source: {
      path?: string;
      text?: number;
    }) => Promise<{ ms: number; chars: number; stall: number }>;
    __pdfOpen: (path: string) => Promise<{ ms: number; pages: number; canvas: number; stall: number }>;
    __pdfTurns: (run: { turns: number; pause: number }) => Promise<{
      times: number[];
      shown: number[];
      ahead: boolean[];
      canvas: number;
      stall: number;
    }>;
    __readingTurns: (turns: number) => Promise<{
      times: number[];
      crossings: boolean[];
      script: number[];
      pages: number;
      sections: number;
      stall: number;
    }>;
  }
}

const host = document.getElementById('host')!;
host.style.width = '1100px';
host.style.height = '760px';
let reader: ReadingController | null = null;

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

window.__readingOpen = async (source) => {
  render(null, host);
  reader = null;
  let file = null;
  let body = '';
  if (source.path) {
    const response = await fetch(`/corpus/${source.path}`);
    const bytes = new Uint8Array(await response.arrayBuffer());
    file = { name: source.path.slice(source.path.lastIndexOf('/') + 1), bytes };
  } else body = sampleText(source.text ?? 250_000);
  await painted();
  const stalls = watchStalls();
  const started = performance.now();
  render(
    <ReadingView
      book={note('note:bench', 'Bench')}
      file={file}
      body={body}
      stored={undefined}
      readStored={() => undefined}
      save={async () => undefined}
      active
      onReady={(r) => (reader = r)}
    />,
    host,
  );
  // First text visible: the surface holds text with a box on screen, painted.
  for (;;) {
    const text = host.querySelector('.kavra-reading-text');
    const alert = host.querySelector('[role="alert"]');
    if (alert?.textContent) throw new Error(alert.textContent);
    if (text?.textContent && text.getBoundingClientRect().height > 0) break;
    await new Promise((r) => requestAnimationFrame(r));
  }
  await painted();
  const ms = performance.now() - started;
  return { ms, chars: host.querySelector('.kavra-reading-text')?.textContent?.length ?? 0, stall: stalls() };
};

window.__readingTurns = async (turns) => {
  if (!reader) throw new Error('open a book first');
  reader.setOptions({ layout: 'pages' });
  await painted();
  const times: number[] = [];
  // Whether each turn went on into the next section, and the time spent in
  // script before the engine could lay out and paint.
  const crossings: boolean[] = [];
  const script: number[] = [];
  let pages = 0;
  const stalls = watchStalls();
  for (let i = 0; i < turns; i++) {
    if (reader.atEnd.peek()) {
      reader.jumpTo({ section: 1, offset: 0 });
      await painted();
    }
    const section = reader.state.peek().section;
    const started = performance.now();
    reader.next();
    await Promise.resolve();
    script.push(performance.now() - started);
    await painted();
    times.push(performance.now() - started);
    crossings.push(reader.state.peek().section !== section);
    pages = Math.max(pages, reader.paging.peek().pages);
  }
  return { times, crossings, script, pages, sections: reader.state.peek().total, stall: stalls() };
};

/** The page on show is drawn: the frame shows only once canvas and text layer are done. */
function pdfDrawn(): boolean {
  const alert = host.querySelector('[role="alert"]');
  if (alert?.textContent) throw new Error(alert.textContent);
  const frame = host.querySelector<HTMLElement>('.kavra-pdf-page');
  return !!reader && !reader.loading.peek() && !reader.drawing.peek() && !!frame && !frame.hidden;
}

/** Device pixels of every canvas the view holds: the page on show and the one drawn ahead. */
function canvasPixels(): number {
  let pixels = 0;
  for (const canvas of host.querySelectorAll('canvas')) pixels += canvas.width * canvas.height;
  return pixels;
}

window.__pdfOpen = async (path) => {
  render(null, host);
  reader = null;
  const response = await fetch(`/corpus/${path}`);
  const bytes = new Uint8Array(await response.arrayBuffer());
  await painted();
  const stalls = watchStalls();
  const started = performance.now();
  render(
    <ReadingView
      book={note('note:bench-pdf', 'Bench PDF')}
      file={{ name: path.slice(path.lastIndexOf('/') + 1), bytes }}
      body=""
      stored={undefined}
      readStored={() => undefined}
      save={async () => undefined}
      active
      onReady={(r) => (reader = r)}
    />,
    host,
  );
  while (!pdfDrawn()) await new Promise((r) => requestAnimationFrame(r));
  await painted();
  const ms = performance.now() - started;
  return { ms, pages: reader!.state.peek().total, canvas: canvasPixels(), stall: stalls() };
};

// Each turn is timed from the key to the next painted frame with the page on
// show; `pause` is how long the reader stays on a page before turning (0: the
// next turn as soon as the page is painted).
window.__pdfTurns = async ({ turns, pause }) => {
  if (!reader) throw new Error('open a PDF first');
  const times: number[] = [];
  // Until the page was ready to show (before the engine painted it), and
  // whether the page turned to had been drawn ahead.
  const shown: number[] = [];
  const ahead: boolean[] = [];
  let canvas = 0;
  const stalls = watchStalls();
  for (let i = 0; i < turns; i++) {
    if (reader.atEnd.peek()) {
      reader.jumpTo({ section: 1, offset: 0 });
      while (!pdfDrawn()) await new Promise((r) => requestAnimationFrame(r));
    }
    if (pause > 0) await new Promise((r) => setTimeout(r, pause));
    const next = reader.state.peek().section + 1;
    ahead.push(!!host.querySelector(`canvas[hidden][data-page="${next}"]`));
    const started = performance.now();
    reader.next();
    // The draw starts on the turn; wait for it to begin, then for the page.
    await Promise.resolve();
    while (!pdfDrawn()) await new Promise((r) => setTimeout(r, 1));
    shown.push(performance.now() - started);
    await painted();
    times.push(performance.now() - started);
    canvas = Math.max(canvas, canvasPixels());
  }
  return { times, shown, ahead, canvas, stall: stalls() };
};

/** Where one page's time goes: getting it, drawing the canvas, its text, the text layer. */
(window as unknown as Record<string, unknown>).__pdfPhases = async ({
  path,
  page: pageNumber,
}: {
  path: string;
  page: number;
}) => {
  const pdf = await import('../../ui/formats/pdf');
  const bytes = new Uint8Array(await (await fetch(`/corpus/${path}`)).arrayBuffer());
  const phases: Record<string, number> = {};
  let t = performance.now();
  const mark = (name: string) => {
    const now = performance.now();
    phases[name] = Math.round(now - t);
    t = now;
  };
  const task = pdf.openPdf(bytes);
  const doc = await task.promise;
  mark('open');
  const page = await doc.getPage(pageNumber);
  mark('getPage');
  const viewport = page.getViewport({ scale: 1.2 });
  const canvas = document.createElement('canvas');
  canvas.width = Math.floor(viewport.width);
  canvas.height = Math.floor(viewport.height);
  await page.render({ canvasContext: canvas.getContext('2d')!, canvas, viewport }).promise;
  mark('render');
  await page.render({ canvasContext: canvas.getContext('2d')!, canvas, viewport }).promise;
  mark('render again');
  const text = await page.getTextContent();
  mark('text');
  const container = document.createElement('div');
  host.append(container);
  await new pdf.TextLayer({ textContentSource: text, container, viewport }).render();
  mark(`text layer (${text.items.length} items)`);
  container.remove();
  await task.destroy();
  return phases;
};

document.getElementById('status')!.textContent = 'ready';
