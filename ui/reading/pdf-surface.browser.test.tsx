// PDF mode in the real engine over a corpus PDF: the page drawn with its text
// layer, page turns by key, a zoom that redraws, and the footer figures.
import { render } from 'preact';
import { commands, server } from 'vitest/browser';
import { afterEach, expect, it } from 'vitest';
import { defaultReadingState } from '../records';
import { note } from '../records/testing/fixtures';
import type { ReadingController } from './controller';
import { ReadingView } from './reading-view';

const host = document.createElement('div');
host.style.width = '1000px';
host.style.height = '700px';
document.body.appendChild(host);
afterEach(() => render(null, host));

async function until(check: () => boolean, what: string, ms = 15000) {
  const end = performance.now() + ms;
  while (!check()) {
    if (performance.now() > end) throw new Error(`Timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// The PDF library as Vitest's dev server hands it out (not the application's
// build made for this engine) does not draw pages in WebKitGTK; the built
// application reads PDFs there (the browser scenario covers it).
const drawsHere = server.browser !== 'webkitgtk';

it.skipIf(!drawsHere)(
  `draws a PDF page with a selectable text layer, turns pages and redraws on zoom${drawsHere ? '' : ' (skipped in WebKitGTK: the dev server build of the PDF library does not draw pages in this engine)'}`,
  async () => {
    let base64: string;
    try {
      base64 = await commands.readFile('../shared/corpus/pdf/pdfjs-tracemonkey.pdf', { encoding: 'base64' });
    } catch {
      console.warn('PDF reading test skipped: ../shared/corpus/pdf/pdfjs-tracemonkey.pdf is not there.');
      return;
    }
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    let reader: ReadingController | undefined;
    const saves: unknown[] = [];
    render(
      <ReadingView
        book={note('note:p', 'Trace')}
        file={{ name: 'trace.pdf', bytes }}
        body=""
        stored={{ ...defaultReadingState(), section: 2, total: 14 }}
        readStored={() => undefined}
        save={async (_id, state) => void saves.push(state)}
        active
        onReady={(r) => (reader = r)}
      />,
      host,
    );
    const canvas = () => host.querySelector<HTMLCanvasElement>('.kavra-pdf-page canvas');
    const spans = () => host.querySelectorAll('.kavra-pdf-text span').length;
    await until(() => !!reader && !reader.loading.value && !reader.drawing.value && spans() > 0, 'page 2');
    expect(reader!.alert.value).toBe('');
    expect(host.querySelector('.kavra-reading-position')?.textContent).toBe('Page 2 of 14');
    expect(host.querySelector('.kavra-reader-footer')?.textContent).toContain('PDF · 14 pages');
    expect(host.querySelector('.kavra-reading-progress')?.textContent).toBe('14%');
    const fitWidth = canvas()!.getBoundingClientRect().width;
    expect(Math.abs(fitWidth - (host.querySelector('.kavra-pdf-surface')!.clientWidth - 48))).toBeLessThan(2);
    // The text layer lies over the canvas (the library rounds its size down to whole pixels).
    const text = host.querySelector('.kavra-pdf-text')!.getBoundingClientRect();
    const drawn = canvas()!.getBoundingClientRect();
    expect(Math.abs(text.width - drawn.width)).toBeLessThan(1.01);
    expect([text.left, text.top]).toEqual([drawn.left, drawn.top]);
    expect(host.querySelector('.kavra-pdf-text')?.textContent?.length).toBeGreaterThan(100);

    document.dispatchEvent(
      new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true }),
    );
    await until(
      () => host.querySelector('.kavra-reading-position')?.textContent === 'Page 3 of 14',
      'page 3',
    );
    await until(() => !reader!.drawing.value && spans() > 0, 'page 3 drawn');

    // Quick turns: only the last page requested is drawn, and no cancellation shows.
    for (let i = 0; i < 5; i++) reader!.next();
    await until(() => !reader!.drawing.value && spans() > 0, 'page 8 drawn');
    expect(host.querySelector('.kavra-reading-position')?.textContent).toBe('Page 8 of 14');
    expect(reader!.alert.value).toBe('');
    expect(host.querySelector('[role="alert"]')).toBeNull();
    reader!.jumpTo({ section: 3, offset: 0 });
    await until(() => !reader!.drawing.value && spans() > 0, 'page 3 again');

    reader!.setOptions({ zoom: 50 });
    await until(
      () => !reader!.drawing.value && Math.abs(canvas()!.getBoundingClientRect().width - 306) < 2,
      'zoom',
    );
    await reader!.flush();
    expect(saves.at(-1)).toMatchObject({ section: 3, total: 14, options: { zoom: 50 } });
    expect(saves.at(-1)).not.toHaveProperty('anchor');
  },
);
