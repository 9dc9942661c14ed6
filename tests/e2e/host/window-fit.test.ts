// The real app at its smallest window, 340 × 520: the reading view keeps its
// footer (save status, progress) on screen, nothing spills below or beside
// the window, the tabs stay inside it, and a comic fitted whole shows all of
// its page.
import { execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  dropFile,
  dropTextFile,
  startHostEnvironment,
  waitFor,
  type AppLaunch,
  type HostEnvironment,
} from './harness';

const run = promisify(execFile);
const repo = fileURLToPath(new URL('../../..', import.meta.url));
const corpus = resolve(repo, process.env.QUIB_CORPUS ?? '../shared/corpus');
const COMIC = resolve(corpus, 'comic/darkseid-captain-science-001-subfolder.cbz');
const COMIC_TITLE = 'darkseid-captain-science-001-subfolder';
const TEXT_TITLE = 'narrow-river';

let env: HostEnvironment;
let app: AppLaunch | undefined;
beforeAll(async () => {
  env = await startHostEnvironment();
});
afterAll(async () => {
  await app?.quit();
  await env?.dispose();
});

function tale(): string {
  const parts: string[] = [];
  for (let i = 0; i < 1500; i++)
    parts.push(`Sentence ${i} follows the river past the mill.${i % 5 === 4 ? '\n\n' : ' '}`);
  return parts.join('');
}

/** Opens a book from the collection (the sidebar lies folded away in a narrow window). */
async function openFromCollection(launch: AppLaunch, title: string): Promise<void> {
  await launch.exec(`document.querySelector('.kavra-book-all')?.click();`);
  const button = `[...document.querySelectorAll('.kavra-collection .kavra-book-open')].find((b) => b.querySelector('.kavra-book-title')?.textContent === ${JSON.stringify(title)})`;
  await waitFor(() => launch.exec<boolean>(`return Boolean(${button});`), {
    timeoutMs: 60_000,
    message: `${title} in the collection`,
  });
  await launch.exec(`${button}.click();`);
}

interface Fit {
  width: number;
  height: number;
  /** How far the page reaches down and across (more than the window spills). */
  scrollHeight: number;
  scrollWidth: number;
  footer: { top: number; bottom: number; left: number; right: number; text: string } | null;
  bookTop: number;
  strip: { left: number; right: number } | null;
  activeTab: { left: number; right: number } | null;
  picture: { top: number; bottom: number; left: number; right: number; loaded: boolean } | null;
  fitPage: boolean;
}

const measure = (launch: AppLaunch) =>
  launch.exec<Fit>(`
    const box = (el) => {
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
    };
    const footer = document.querySelector('.kavra-reader-footer');
    const book = document.querySelector('.kavra-reading-surface') ?? document.querySelector('.kavra-comic-surface');
    const image = [...document.querySelectorAll('.kavra-comic-surface img')].find((img) => img.getBoundingClientRect().width > 0);
    const strip = [...document.querySelectorAll('.kavra-tab-strip')].find((s) => s.getBoundingClientRect().width > 0);
    return {
      width: innerWidth,
      height: innerHeight,
      scrollHeight: document.scrollingElement.scrollHeight,
      scrollWidth: document.scrollingElement.scrollWidth,
      footer: footer ? { ...box(footer), text: footer.textContent } : null,
      bookTop: book ? book.getBoundingClientRect().top : -1,
      strip: box(strip),
      activeTab: box(strip?.querySelector('.kavra-tab-active')),
      picture: image ? { ...box(image), loaded: image.complete && image.naturalWidth > 0 } : null,
      fitPage: document.querySelector('.kavra-comic-fit-page') !== null,
    };`);

describe('the smallest window', () => {
  test.skipIf(!existsSync(COMIC))(
    'at 340 × 520 the footer, the tabs and the whole comic page stay inside the window (needs the corpus)',
    async () => {
      app = await env.launch();
      const main = await waitFor(async () => (await app!.xWindows()).find((w) => w.label === 'main'), {
        message: 'the main window to be listed',
      });
      await waitFor(() => app!.exec<boolean>(`return document.querySelector('.kavra-library') !== null;`), {
        timeoutMs: 60_000,
        message: 'the library to show',
      });
      await dropTextFile(app, `${TEXT_TITLE}.txt`, tale());
      await dropFile(app, `${COMIC_TITLE}.cbz`, readFileSync(COMIC), 'application/octet-stream');
      await waitFor(
        () =>
          app!.exec<boolean>(
            `return document.querySelectorAll('.kavra-collection .kavra-book-open').length === 2;`,
          ),
        { timeoutMs: 60_000, message: 'both books in the collection' },
      );

      await run('wmctrl', ['-i', '-r', main.id, '-e', '0,40,40,340,520'], { env: env.desktop.env });
      await waitFor(
        async () => (await app!.exec<number[]>('return [innerWidth, innerHeight];')).join() === '340,520',
        {
          message: 'the page to see the smallest window',
        },
      );
      // Under the test's bare window manager the page may stop drawing after a
      // resize (no frames, no "resize" event) until its window is raised again.
      await run('wmctrl', ['-i', '-a', main.id], { env: env.desktop.env });
      await waitFor(
        () =>
          app!.exec<boolean>(
            `return Promise.race([new Promise((r) => requestAnimationFrame(() => r(true))), new Promise((r) => setTimeout(() => r(false), 500))]);`,
          ),
        { message: 'the page to draw again after the resize' },
      );

      await openFromCollection(app, TEXT_TITLE);
      const text = await waitFor(
        async () => {
          const fit = await measure(app!);
          return fit.footer?.text.includes('Your reading stays on this device') && fit.bookTop > 0
            ? fit
            : undefined;
        },
        { timeoutMs: 30_000, message: 'the text book with its footer' },
      );
      expect(text.scrollHeight, 'nothing spills below the window').toBeLessThanOrEqual(520);
      expect(text.scrollWidth, 'nothing spills beside the window').toBeLessThanOrEqual(340);
      expect(text.footer!.bottom).toBeLessThanOrEqual(520);
      expect(text.footer!.top).toBeGreaterThan(text.bookTop);
      expect(text.footer!.left).toBeGreaterThanOrEqual(0);
      expect(text.footer!.right).toBeLessThanOrEqual(340);
      // The tab strip ends inside the window and the book's tab is on show in it.
      expect(text.strip!.left).toBeGreaterThanOrEqual(0);
      expect(text.strip!.right).toBeLessThanOrEqual(340);
      expect(text.activeTab!.left).toBeGreaterThanOrEqual(text.strip!.left);
      expect(text.activeTab!.right).toBeLessThanOrEqual(text.strip!.right);

      await openFromCollection(app, COMIC_TITLE);
      const comic = await waitFor(
        async () => {
          const fit = await measure(app!);
          return fit.picture?.loaded && fit.footer ? fit : undefined;
        },
        { timeoutMs: 30_000, message: 'the comic page drawn' },
      );
      expect(comic.fitPage, 'a comic opens fitted whole').toBe(true);
      expect(comic.scrollHeight).toBeLessThanOrEqual(520);
      expect(comic.scrollWidth).toBeLessThanOrEqual(340);
      const picture = comic.picture!;
      expect(picture.top).toBeGreaterThanOrEqual(comic.bookTop);
      expect(picture.bottom).toBeLessThanOrEqual(comic.footer!.top + 1);
      expect(picture.left).toBeGreaterThanOrEqual(0);
      expect(picture.right).toBeLessThanOrEqual(340);
      expect(comic.footer!.bottom).toBeLessThanOrEqual(520);
      expect(comic.activeTab!.right).toBeLessThanOrEqual(comic.strip!.right);
    },
    300_000,
  );
});
