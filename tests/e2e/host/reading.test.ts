// Reading in the real host: a book read to a later chapter opens at the same
// sentence after the executable is closed and started again.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  bookButton,
  closeMainWindow,
  dropTextFile,
  startHostEnvironment,
  waitFor,
  type AppLaunch,
  type HostEnvironment,
} from './harness';

let env: HostEnvironment;
beforeAll(async () => {
  env = await startHostEnvironment();
});
afterAll(async () => {
  await env?.dispose();
});

const TITLE = 'river-tale';

function tale(): string {
  const parts: string[] = [];
  for (let i = 0; parts.join('').length < 250_000; i++) {
    parts.push(`Sentence ${i} follows the river past the mill.${i % 5 === 4 ? '\n\n' : ' '}`);
  }
  return parts.join('');
}

interface ReadingShown {
  position: string;
  footer: string;
  /** The first sentence number whose words sit wholly inside the reading surface (in paged layout: on the page on show). */
  sentence: string;
}

function shown(app: AppLaunch): Promise<ReadingShown> {
  return app.exec<ReadingShown>(`
    const surface = document.querySelector('.kavra-reading-surface');
    let sentence = '';
    if (surface) {
      const box = surface.getBoundingClientRect();
      const walker = document.createTreeWalker(surface, NodeFilter.SHOW_TEXT);
      const range = document.createRange();
      outer: for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const match = /Sentence \\d+/g;
        for (let m = match.exec(node.data); m; m = match.exec(node.data)) {
          range.setStart(node, m.index);
          range.setEnd(node, m.index + m[0].length);
          const rect = range.getBoundingClientRect();
          const inside = rect.top >= box.top && rect.bottom <= box.bottom &&
            rect.left >= box.left && rect.right <= box.right;
          if (rect.width > 0 && inside) {
            sentence = m[0];
            break outer;
          }
        }
      }
    }
    return {
      position: document.querySelector('.kavra-reading-position')?.textContent ?? '',
      footer: document.querySelector('.kavra-reader-footer')?.textContent ?? '',
      sentence,
    };`);
}

async function dropBook(app: AppLaunch, name: string, body: string): Promise<void> {
  await waitFor(() => app.exec<boolean>(`return document.querySelector('.kavra-library') !== null;`), {
    message: 'the library to show',
  });
  await dropTextFile(app, name, body);
}

async function openBook(app: AppLaunch, title = TITLE): Promise<void> {
  const open = bookButton(title);
  await waitFor(() => app.exec<boolean>(`return ${open} !== null;`), {
    message: 'the book to be listed',
  });
  await app.exec(`${open}.click();`);
  await waitFor(async () => /^Section \d+ of 3$/.test((await shown(app)).position), {
    message: 'the book to open',
  });
}

const saved = async (app: AppLaunch) =>
  (await shown(app)).footer.includes('Your reading stays on this device');

describe('reading in the desktop host', () => {
  test('a book read to a later chapter opens at the same sentence after a restart', async () => {
    let place: ReadingShown;
    const first = await env.launch();
    try {
      await dropBook(first, `${TITLE}.txt`, tale());
      await openBook(first);
      expect((await shown(first)).position).toBe('Section 1 of 3');
      for (const section of [2, 3]) {
        // Next stays disabled while a section is still being laid out.
        await waitFor(
          () =>
            first.exec<boolean>(
              `return document.querySelector('button[aria-label="Next"]')?.disabled === false;`,
            ),
          { message: `Next to be available before section ${section}` },
        );
        await first.exec(`document.querySelector('button[aria-label="Next"]').click();`);
        await waitFor(async () => (await shown(first)).position === `Section ${section} of 3`, {
          timeoutMs: 30_000,
          message: `section ${section} to show`,
        });
      }
      // Part way down the chapter, so an offset of zero would not pass for the place.
      await first.exec(`
        const surface = document.querySelector('.kavra-reading-surface');
        surface.scrollTop = Math.round((surface.scrollHeight - surface.clientHeight) * 0.4);`);
      await waitFor(async () => (await shown(first)).footer.includes('Changes waiting to save'), {
        message: 'the scroll to count as a move',
      });
      await waitFor(() => saved(first), { timeoutMs: 20_000, message: 'the place to be saved' });
      place = await shown(first);
      expect(place.sentence).toMatch(/^Sentence \d+$/);

      await closeMainWindow(first);
    } finally {
      await first.quit();
    }

    const second = await env.launch();
    try {
      await openBook(second);
      await waitFor(async () => (await shown(second)).sentence === place.sentence, {
        message: `the book to open at ${place.sentence}`,
      }).catch(async (error: Error) => {
        throw new Error(`${error.message}; it shows ${JSON.stringify(await shown(second))}`);
      });
      expect((await shown(second)).position).toBe('Section 3 of 3');
    } finally {
      await second.quit();
    }
  });
  test('paged layout makes pages of a long section in this engine, page turns move through them, and the page survives a restart', async () => {
    let place: ReadingShown;
    let reached = '';
    const app = await env.launch();
    try {
      await dropBook(app, 'paged-tale.txt', `Paged. ${tale()}`);
      await openBook(app, 'paged-tale');
      await app.exec(`
        document.querySelector('button[aria-label="Reading appearance"]').click();
        const field = [...document.querySelectorAll('label.kavra-reading-field')].find((label) =>
          label.textContent.startsWith('Layout'));
        const select = field.querySelector('select');
        select.value = 'pages';
        select.dispatchEvent(new Event('change', { bubbles: true }));
        // Closed again, so the pages have the width they will have after a restart.
        document.querySelector('button[aria-label="Reading appearance"]').click();`);
      const progress = () =>
        app.exec<string>(`return document.querySelector('.kavra-reading-progress')?.textContent ?? '';`);
      // The section holds about 80,000 characters: far more pages than one.
      const counted = async () => Number(/· 1 \/ (\d+)$/.exec(await progress())?.[1] ?? 0);
      await waitFor(async () => (await counted()) > 5, {
        message: 'the section to be laid out in pages',
      }).catch(async (error: Error) => {
        const pager = await app.exec<string>(`
            const pager = document.querySelector('.kavra-reading-pager');
            return JSON.stringify({ scrollWidth: pager.scrollWidth, clientWidth: pager.clientWidth,
              scrollHeight: pager.scrollHeight, clientHeight: pager.clientHeight });`);
        throw new Error(`${error.message}; it shows ${await progress()} with the pager ${pager}`);
      });
      const pages = await counted();
      await app.exec(`document.querySelector('.kavra-reading-surface').focus();`);
      for (const page of [2, 3, 4, 5]) {
        await app.exec(`
          document.querySelector('.kavra-reading-surface').dispatchEvent(
            new KeyboardEvent('keydown', { key: 'PageDown', bubbles: true, cancelable: true }));`);
        await waitFor(async () => (await progress()).endsWith(`· ${page} / ${pages}`), {
          message: `page ${page} to show`,
        }).catch(async (error: Error) => {
          throw new Error(
            `${error.message}; it shows ${await progress()} / ${JSON.stringify(await shown(app))}`,
          );
        });
      }
      expect((await shown(app)).position).toBe('Section 1 of 3');
      await waitFor(() => saved(app), { timeoutMs: 20_000, message: 'the page to be saved' });
      place = await shown(app);
      reached = await progress();
      expect(place.sentence).toMatch(/^Sentence \d+$/);
      expect(place.sentence).not.toBe('Sentence 0');
      await closeMainWindow(app);
    } finally {
      await app.quit();
    }

    const again = await env.launch();
    try {
      await openBook(again, 'paged-tale');
      await waitFor(async () => (await shown(again)).sentence === place.sentence, {
        message: `the book to open at ${place.sentence}`,
      }).catch(async (error: Error) => {
        throw new Error(`${error.message}; it shows ${JSON.stringify(await shown(again))}`);
      });
      expect(
        await again.exec<string>(
          `return document.querySelector('.kavra-reading-progress')?.textContent ?? '';`,
        ),
      ).toBe(reached);
    } finally {
      await again.quit();
    }
  });
});
