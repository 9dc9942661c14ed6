// The built application's library, driven as a user meets it, for the
// benchmarks that fill it: opening it, and importing a batch of files through
// its file input up to the status line's summary.
import type { Page } from '@playwright/test';
import { expect, openApp } from '../tests/e2e/browser/fixtures';

export interface BookFile {
  name: string;
  mimeType: string;
  buffer: Buffer;
}

export interface ImportRun {
  /** Milliseconds from the files' arrival to the summary. */
  ms: number;
  /** The status line's summary. */
  text: string;
}

/** Opens the app on an empty, unlocked library. */
export async function openLibrary(page: Page): Promise<void> {
  await openApp(page);
  await expect(
    page.getByRole('navigation', { name: 'Workspace tools' }).getByRole('button', { name: 'Settings' }),
  ).toBeVisible({ timeout: 60_000 });
}

type Watched = Window & { __benchImport: { start: number; end: number; text: string } };

/**
 * Sets the files on the import input and waits until the status line gives
 * its summary and every collection count shows the imported books (the list
 * and the sidebar may take the last books in a moment later). The times are
 * taken in the page, so the asking does not enter them.
 */
export async function importFiles(page: Page, files: BookFile[], timeoutMs = 900_000): Promise<ImportRun> {
  await page.evaluate(() => {
    const state = { start: 0, end: 0, text: '' };
    (window as unknown as Watched).__benchImport = state;
    const listed = (count: number) =>
      [...document.querySelectorAll('.kavra-collection-count')].every(
        (element) => element.textContent === `${count} ${count === 1 ? 'book' : 'books'}`,
      );
    const watch = () => {
      const text = document.querySelector('.kavra-import-status')?.textContent ?? '';
      const imported = /^(\d+) books? imported/.exec(text);
      if (state.start && !state.end && imported && listed(Number(imported[1]))) {
        state.end = performance.now();
        state.text = text;
      }
    };
    new MutationObserver(watch).observe(document.body, {
      subtree: true,
      childList: true,
      characterData: true,
    });
    document.addEventListener('change', () => (state.start = performance.now()), {
      capture: true,
      once: true,
    });
  });
  await page.locator('input[data-import-input]').first().setInputFiles(files);
  const end = Date.now() + timeoutMs;
  while (!(await page.evaluate(() => (window as unknown as Watched).__benchImport.end > 0))) {
    if (Date.now() > end) throw new Error(`no import summary after ${timeoutMs / 1000} s`);
    await new Promise((done) => setTimeout(done, 200));
  }
  const state = await page.evaluate(() => (window as unknown as Watched).__benchImport);
  return { ms: state.end - state.start, text: state.text };
}
