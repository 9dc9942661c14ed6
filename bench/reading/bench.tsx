// Page side of the reading benchmark: opens a book in the real reading view
// and reports the time to the first painted text, then turns pages in paged
// layout and reports each turn's time to the next painted frame.
import { render } from 'preact';
import { note } from '../../ui/records/testing/fixtures';
import { ReadingView, type ReadingController } from '../../ui/reading';
import '../../ui/kit/tokens.css';

declare global {
  interface Window {
    __readingOpen: (source: {
      path?: string;
      text?: number;
    }) => Promise<{ ms: number; chars: number; stall: number }>;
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

/** Resolves after the next frame has been painted. */
function painted(): Promise<void> {
  return new Promise((resolve) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(null);
    }),
  );
}

/**
 * Watches a 4 ms timer until stopped and gives the longest time it fired late:
 * the longest main-thread stall, seen in engines without the Long Tasks API.
 */
function watchStalls(): () => number {
  let longest = 0;
  let last = performance.now();
  let running = true;
  const tick = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last - 4);
    last = now;
    if (running) setTimeout(tick, 4);
  };
  setTimeout(tick, 4);
  return () => {
    running = false;
    return longest;
  };
}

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

document.getElementById('status')!.textContent = 'ready';
