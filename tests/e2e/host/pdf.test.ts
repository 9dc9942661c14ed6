// PDF reading in the product's own engine: the largest corpus PDF opens and
// draws, turns pages, zooms and has a selectable text layer; damaged
// cross-reference tables show the system's sentence, never the library's.
import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  dropFile,
  openListedBook,
  screenPoint,
  startHostEnvironment,
  waitFor,
  xdotool,
  type AppLaunch,
  type HostEnvironment,
} from './harness';

const repo = fileURLToPath(new URL('../../..', import.meta.url));
const corpus = resolve(repo, process.env.QUIB_CORPUS ?? '../shared/corpus');
const LARGEST = resolve(corpus, 'pdf/pdfjs-freeculture-352pages.pdf');
const NINE_PAGES = resolve(corpus, 'pdf/pdfjs-nested_outline.pdf');
const DAMAGED = 'This PDF appears damaged or incomplete. Try opening and saving a fresh copy.';
const haveCorpus = existsSync(LARGEST) && existsSync(NINE_PAGES);

let env: HostEnvironment;
beforeAll(async () => {
  if (haveCorpus) env = await startHostEnvironment();
});
afterAll(async () => {
  await env?.dispose();
});

interface PageShown {
  position: string;
  alert: string;
  drawn: boolean;
  /** Share of the canvas's sampled pixels that are not paper white. */
  ink: number;
  text: string;
  scale: string;
  errors: string[];
}

function pageShown(app: AppLaunch): Promise<PageShown> {
  return app.exec<PageShown>(`
    const frame = document.querySelector('.kavra-pdf-page');
    const canvas = frame?.querySelector('canvas');
    let ink = 0;
    if (canvas && canvas.width > 1 && !frame.hidden) {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let dark = 0, seen = 0;
      for (let i = 0; i < data.length; i += 4 * 97) {
        seen++;
        if (data[i + 3] > 0 && data[i] + data[i + 1] + data[i + 2] < 600) dark++;
      }
      ink = seen ? dark / seen : 0;
    }
    const text = document.querySelector('.kavra-pdf-text');
    return {
      position: document.querySelector('.kavra-reading-position')?.textContent ?? '',
      alert: [...document.querySelectorAll('.kavra-reading-alert')].map((a) => a.textContent).join(' '),
      drawn: !!frame && !frame.hidden && !document.body.textContent.includes('Opening book'),
      ink,
      text: text?.textContent ?? '',
      scale: text?.style.getPropertyValue('--total-scale-factor') ?? '',
      errors: window.__pdfErrors ?? [],
    };`);
}

/** Every error the page did not catch, from here on. */
async function watchErrors(app: AppLaunch): Promise<void> {
  await app.exec(`
    window.__pdfErrors = [];
    window.addEventListener('error', (e) => window.__pdfErrors.push(String(e.message)));
    window.addEventListener('unhandledrejection', (e) =>
      window.__pdfErrors.push(String(e.reason && (e.reason.name + ': ' + e.reason.message) || e.reason)));`);
}

async function drawnPage(app: AppLaunch, page: number, total: number): Promise<PageShown> {
  return waitFor(
    async () => {
      const shown = await pageShown(app);
      return shown.position === `Page ${page} of ${total}` && shown.drawn && shown.ink > 0.002
        ? shown
        : undefined;
    },
    { timeoutMs: 90_000, message: `page ${page} to be drawn` },
  ).catch(async (error: Error) => {
    throw new Error(`${error.message}; it shows ${JSON.stringify(await pageShown(app))}`);
  });
}

async function pressNext(app: AppLaunch): Promise<void> {
  await waitFor(
    () =>
      app.exec<boolean>(`return document.querySelector('button[aria-label="Next"]')?.disabled === false;`),
    { message: 'Next to be available' },
  );
  await app.exec(`document.querySelector('button[aria-label="Next"]').click();`);
}

/** The nine-page corpus PDF with some of its cross-reference entries rewritten. */
function damagedCopy(entries: Array<[object: number, entry: string]>): Uint8Array {
  const bytes = Buffer.from(readFileSync(NINE_PAGES));
  const text = bytes.toString('latin1');
  const table = text.lastIndexOf('\nxref\n') + 1;
  const first = text.indexOf('\n', text.indexOf('\n', table) + 1) + 1;
  for (const [object, entry] of entries) {
    // Each entry is 20 bytes: ten digits, five, a type letter, and an end of line.
    bytes.write(entry, first + object * 20, 'latin1');
  }
  return bytes;
}

describe.skipIf(!haveCorpus)('PDF reading in the desktop host (needs the sample-book corpus)', () => {
  test('the largest corpus PDF draws page 1, turns to page 3, zooms to 200 % and its text layer selects a word whose menu offers Copy, Highlight selection and Save place, and highlights it', async () => {
    const app = await env.launch({ QUIB_TRACE: '1' });
    try {
      await watchErrors(app);
      await dropFile(app, 'free-culture.pdf', readFileSync(LARGEST), 'application/pdf');
      await openListedBook(app, 'Free Culture');
      const first = await drawnPage(app, 1, 352);
      expect(first.alert).toBe('');

      for (const page of [2, 3]) {
        await pressNext(app);
        await drawnPage(app, page, 352);
      }
      const third = await pageShown(app);
      expect(third.text).not.toBe(first.text);

      // Fast turning: five presses in a row end on the last one asked for, with nothing to report.
      await app.exec(
        `for (let i = 0; i < 5; i++) document.querySelector('button[aria-label="Next"]').click();`,
      );
      await drawnPage(app, 8, 352);
      await app.exec(
        `for (let i = 0; i < 5; i++) document.querySelector('button[aria-label="Previous"]').click();`,
      );
      const back = await drawnPage(app, 3, 352);
      expect(back.text).toBe(third.text);

      await app.exec(`
        document.querySelector('button[aria-label="Reading appearance"]').click();
        const field = [...document.querySelectorAll('label.kavra-reading-field')].find((label) =>
          label.textContent.startsWith('PDF zoom'));
        const select = field.querySelector('select');
        select.value = '200';
        select.dispatchEvent(new Event('change', { bubbles: true }));
        document.querySelector('button[aria-label="Reading appearance"]').click();`);
      const zoomed = await waitFor(
        async () => {
          const shown = await pageShown(app);
          return shown.scale === '2' && shown.drawn && shown.ink > 0.002 ? shown : undefined;
        },
        { timeoutMs: 90_000, message: 'the page to be drawn at 200 %' },
      );
      expect(zoomed.position).toBe('Page 3 of 352');

      // A word of the text layer, scrolled into view and selected by a double click as a user would.
      const findWord = `
        const surface = document.querySelector('.kavra-pdf-surface').getBoundingClientRect();
        const walker = document.createTreeWalker(document.querySelector('.kavra-pdf-text'), NodeFilter.SHOW_TEXT);
        const range = document.createRange();
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const match = /[A-Za-z]{5,}/.exec(node.data);
          if (!match) continue;
          if (arguments[0]) node.parentElement.scrollIntoView({ block: 'center', inline: 'center' });
          range.setStart(node, match.index);
          range.setEnd(node, match.index + match[0].length);
          const r = range.getBoundingClientRect();
          const inside = r.width > 0 && r.top > surface.top + 10 && r.bottom < surface.bottom - 10 &&
            r.left > surface.left + 10 && r.right < surface.right - 10;
          return inside ? { word: match[0], x: r.left + r.width / 2, y: r.top + r.height / 2 } : false;
        }
        return false;`;
      await app.exec(findWord, true);
      const target = await waitFor(
        () => app.exec<{ word: string; x: number; y: number } | false>(findWord, false),
        {
          message: 'a word of the text layer within the visible page',
        },
      );
      const at = await screenPoint(app, env.desktop, target);
      await xdotool(env.desktop, 'mousemove', '--sync', String(at.x), String(at.y));
      await xdotool(env.desktop, 'click', '--repeat', '2', '--delay', '80', '1');
      await waitFor(
        async () => (await app.exec<string>(`return getSelection().toString().trim();`)) === target.word,
        { message: `"${target.word}" to be selected` },
      ).catch(async (error: Error) => {
        const selected = await app.exec<string>(`return getSelection().toString();`);
        throw new Error(`${error.message}; the selection is ${JSON.stringify(selected)}`);
      });

      // Book text has the interface's own menu: the engine's is not asked for.
      await xdotool(env.desktop, 'click', '3');
      const textMenu = `[role="menu"][aria-label="Text actions"] [role="menuitem"]`;
      const items = await waitFor(
        async () => {
          const labels = await app.exec<string[]>(
            `return [...document.querySelectorAll(arguments[0])].map((item) => item.textContent.trim());`,
            textMenu,
          );
          return labels.length > 0 ? labels : undefined;
        },
        { message: 'the menu for book text' },
      );
      expect(items.map((label) => /^(Copy|Highlight selection|Save place)/.exec(label)?.[1])).toEqual([
        'Copy',
        'Highlight selection',
        'Save place',
      ]);
      expect(app.stderr()).not.toMatch(/context menu offered/);
      await app.exec(`document.querySelectorAll(arguments[0])[1].click();`, textMenu);
      await waitFor(
        () =>
          app.exec<boolean>(
            `return [...document.querySelectorAll('.kavra-pdf-text mark[data-reader-mark="highlight"]')]
               .map((mark) => mark.textContent).join('') === arguments[0];`,
            target.word,
          ),
        { message: `"${target.word}" to be painted as a highlight` },
      );
      expect((await pageShown(app)).errors).toEqual([]);
    } finally {
      await app.quit();
    }
  }, 240_000);

  test('damaged cross-reference tables show the damaged-PDF sentence on the page that cannot be read, and nothing goes uncaught', async () => {
    const seeds = [
      {
        // Two page objects marked free: the library counts four pages and page 4 fails.
        name: 'free-pages',
        bytes: damagedCopy([
          [9, '0000000000 00000 f'],
          [11, '0000000000 00000 f'],
        ]),
        total: 4,
        broken: 4,
      },
      {
        // Page 5's content stream points into another object.
        name: 'misplaced-content',
        bytes: damagedCopy([[12, '0000001290 00000 n']]),
        total: 9,
        broken: 5,
      },
    ];
    const app = await env.launch();
    try {
      await watchErrors(app);
      for (const seed of seeds) {
        await dropFile(app, `${seed.name}.pdf`, seed.bytes, 'application/pdf');
        await openListedBook(app, seed.name);
        await drawnPage(app, 1, seed.total);
        await app.exec(
          `
          const field = document.querySelector('input[aria-label="Go to page"]');
          field.value = arguments[0];
          field.dispatchEvent(new Event('input', { bubbles: true }));
          field.form.requestSubmit();`,
          String(seed.broken),
        );
        const shown = await waitFor(
          async () => {
            const now = await pageShown(app);
            return now.position === `Page ${seed.broken} of ${seed.total}` && now.alert ? now : undefined;
          },
          { timeoutMs: 90_000, message: `${seed.name}: the sentence on page ${seed.broken}` },
        ).catch(async (error: Error) => {
          throw new Error(`${error.message}; it shows ${JSON.stringify(await pageShown(app))}`);
        });
        expect(shown.alert, seed.name).toBe(DAMAGED);
        expect(shown.errors, seed.name).toEqual([]);
      }
    } finally {
      await app.quit();
    }
  }, 240_000);

  test("a PDF's cover in the grid of covers is its first page, drawn in a cover worker of the app's own scheme", async () => {
    const app = await env.launch();
    try {
      await watchErrors(app);
      await dropFile(app, 'nested-outline.pdf', readFileSync(NINE_PAGES), 'application/pdf');
      // The earlier scenarios left a book open, and the workspace brings it back: go to the library.
      await waitFor(
        () =>
          app.exec<boolean>(`
            document.querySelector('button[title="All books"]')?.click();
            return document.querySelector('button[aria-label="Covers"]') !== null;`),
        {
          timeoutMs: 60_000,
          message: 'the switch to the grid of covers',
        },
      );
      await app.exec(`document.querySelector('button[aria-label="Covers"]').click();`);
      // The share of the picture that is not paper white: a blank sheet has none.
      const cover = await waitFor(
        () =>
          app.exec<{ width: number; ink: number } | false>(`
            const image = document.querySelector('.kavra-book-grid img.kavra-cover');
            if (!image?.complete || !image.naturalWidth) return false;
            const canvas = document.createElement('canvas');
            canvas.width = image.naturalWidth;
            canvas.height = image.naturalHeight;
            const context = canvas.getContext('2d');
            context.drawImage(image, 0, 0);
            const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
            let dark = 0;
            for (let i = 0; i < data.length; i += 4) if (data[i] + data[i + 1] + data[i + 2] < 600) dark++;
            return { width: image.naturalWidth, ink: dark / (data.length / 4) };`),
        { timeoutMs: 90_000, message: "the PDF's cover picture" },
      );
      expect(cover.width).toBeGreaterThan(0);
      expect(cover.ink).toBeGreaterThan(0.0005);
      expect(await app.exec<string[]>(`return window.__pdfErrors;`)).toEqual([]);
    } finally {
      await app.quit();
    }
  }, 180_000);
});
