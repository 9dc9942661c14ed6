// A window that fits: at the default and at the smallest window size the
// reading view keeps its footer on screen, a comic shows its whole page and
// nothing spills below the window; the book's menu closes as menus do.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import {
  addDesktopChromeStyle,
  corpusDir,
  engine,
  expect,
  installDesktopChrome,
  openApp,
  test,
} from './fixtures';

const COMIC = 'comic/darkseid-captain-science-001-subfolder.cbz';
const COMIC_TITLE = 'darkseid-captain-science-001-subfolder';

const collection = (page: Page) => page.getByRole('region', { name: /^(All books|Bookmarks)$/ }).first();

function tale(): Buffer {
  const parts: string[] = [];
  for (let i = 0; i < 3000; i++)
    parts.push(`Sentence ${i} follows the river past the mill.${i % 5 === 4 ? '\n\n' : ' '}`);
  return Buffer.from(parts.join(''), 'utf8');
}

async function importBooks(page: Page, comic: boolean): Promise<void> {
  await openApp(page);
  const files = [{ name: 'river-tale.txt', mimeType: 'text/plain', buffer: tale() }];
  if (comic) {
    files.push({
      name: 'darkseid-captain-science-001-subfolder.cbz',
      mimeType: 'application/octet-stream',
      buffer: readFileSync(join(corpusDir(), COMIC)),
    });
  }
  await page.locator('input[data-import-input]').first().setInputFiles(files);
  await expect(page.locator('.kavra-import-status')).toHaveText(
    files.length === 1 ? '1 book imported.' : `${files.length} books imported.`,
    { timeout: 60_000 },
  );
}

/** Opens a book from the collection, going back to it first when a book is on show. */
async function openBook(page: Page, title: string): Promise<void> {
  const all = page.locator('.kavra-book-all');
  if (await all.isVisible()) await all.click();
  await collection(page)
    .getByRole('button', { name: `Open book ${title}` })
    .click();
}

interface Fit {
  /** The window's height and how far the page reaches (a page taller than the window spills). */
  window: number;
  page: number;
  /** The footer's box and the first pixel of the book itself (text or page). */
  footer: { top: number; bottom: number; right: number } | null;
  bookTop: number;
  /** The comic page drawn, as a box, when one is. */
  picture: { top: number; bottom: number; left: number; right: number; loaded: boolean } | null;
  width: number;
}

function measure(page: Page): Promise<Fit> {
  return page.evaluate(() => {
    const box = (selector: string) => document.querySelector(selector)?.getBoundingClientRect() ?? null;
    const footer = box('.kavra-reader-footer');
    const book = box('.kavra-reading-surface') ?? box('.kavra-comic-surface');
    const image = [...document.querySelectorAll<HTMLImageElement>('.kavra-comic-surface img')].find(
      (img) => img.getBoundingClientRect().width > 0,
    );
    const picture = image?.getBoundingClientRect();
    return {
      window: innerHeight,
      width: innerWidth,
      page: document.scrollingElement!.scrollHeight,
      footer: footer && { top: footer.top, bottom: footer.bottom, right: footer.right },
      bookTop: book?.top ?? -1,
      picture: picture
        ? {
            top: picture.top,
            bottom: picture.bottom,
            left: picture.left,
            right: picture.right,
            loaded: image!.complete && image!.naturalWidth > 0,
          }
        : null,
    };
  });
}

for (const size of [
  { width: 1100, height: 760 },
  { width: 340, height: 520 },
]) {
  test(`at ${size.width} × ${size.height} the footer and the whole comic page are on screen`, async ({
    page,
  }) => {
    test.skip(!existsSync(join(corpusDir(), COMIC)), `the sample corpus is not at ${corpusDir()}`);
    test.skip(
      engine === 'webkitgtk' && size.width < 450,
      "MiniBrowser's toolbar keeps its window's page at least 447 pixels wide; the host suite checks the smallest window",
    );
    await page.setViewportSize(size);
    // With the desktop title bar, as in the app: its height counts too.
    await installDesktopChrome(page);
    await importBooks(page, true);
    await addDesktopChromeStyle(page);
    await expect(page.getByRole('banner', { name: 'Quib Read window' })).toBeVisible();

    await openBook(page, 'river-tale');
    await expect(page.locator('.kavra-reading-text')).toContainText('Sentence');
    await expect(page.locator('.kavra-reader-footer')).toContainText('Your reading stays on this device');
    const text = await measure(page);
    expect(text.page, 'nothing spills below the window').toBeLessThanOrEqual(text.window);
    expect(text.footer!.bottom).toBeLessThanOrEqual(text.window);
    expect(text.footer!.top).toBeGreaterThan(text.bookTop);
    expect(text.footer!.right).toBeLessThanOrEqual(text.width);
    // The book's tab shows, whole enough to read.
    const tab = await page.getByRole('tab', { name: 'river-tale' }).boundingBox();
    expect(tab!.width).toBeGreaterThanOrEqual(60);
    expect(tab!.x + tab!.width).toBeLessThanOrEqual(text.width);
    // The chrome above the text is a small part of a window of the usual size.
    if (size.width === 1100) {
      expect(text.bookTop).toBeLessThanOrEqual(size.height / 6);
      // Every control of the reading bar is on show: nothing waits behind a sideways scroll.
      const hidden = await page.evaluate(() => {
        const bar = document.querySelector('.kavra-reader-bar')!;
        const edge = bar.getBoundingClientRect().right;
        return [...bar.querySelectorAll('button, input')]
          .filter((control) => control.getBoundingClientRect().width > 1)
          .filter((control) => control.getBoundingClientRect().right > edge + 0.5)
          .map((control) => control.getAttribute('aria-label') ?? control.textContent);
      });
      expect(hidden).toEqual([]);
    }

    await openBook(page, COMIC_TITLE);
    await expect(page.locator('.kavra-reading-position')).toHaveText('Page 1 of 5');
    await expect.poll(async () => (await measure(page)).picture?.loaded).toBe(true);
    const comic = await measure(page);
    expect(comic.page).toBeLessThanOrEqual(comic.window);
    const picture = comic.picture!;
    expect(picture.top).toBeGreaterThanOrEqual(comic.bookTop);
    expect(picture.bottom).toBeLessThanOrEqual(comic.footer!.top + 1);
    expect(picture.left).toBeGreaterThanOrEqual(0);
    expect(picture.right).toBeLessThanOrEqual(comic.width);
  });
}

test('the book bar keeps titles whole beside the details and its tabs inside the window', async ({
  page,
}) => {
  await importBooks(page, false);
  for (let i = 0; i < 8; i++) await page.getByRole('button', { name: 'New tab' }).click();
  const strip = await page.evaluate(() => {
    const list = document.querySelector('[role="tablist"]')!;
    const tabs = [...list.querySelectorAll('[role="tab"]')].length;
    const others = [...list.querySelectorAll('button:not([role="tab"])')].filter(
      (button) => !button.closest('.kavra-tab'),
    ).length;
    return { tabs, others, right: document.querySelector('.kavra-tab-strip')!.getBoundingClientRect().right };
  });
  // Only tabs in the tab list; the strip itself ends inside the window.
  expect(strip.tabs).toBe(9);
  expect(strip.others).toBe(0);
  expect(strip.right).toBeLessThanOrEqual(1100);
  const importBox = await page.locator('.kavra-library-toolbar .kavra-button').boundingBox();
  expect(importBox!.x + importBox!.width).toBeLessThanOrEqual(1100);

  await page.getByRole('button', { name: 'More info about river-tale' }).click();
  const open = collection(page).getByRole('button', { name: 'Open book river-tale' });
  const title = await open.evaluate((button) => {
    const name = button.querySelector('.kavra-book-title') ?? button;
    return { shown: name.getBoundingClientRect().width, needs: name.scrollWidth };
  });
  expect(title.shown + 1, 'the title is drawn at its full width').toBeGreaterThanOrEqual(title.needs);
});

test('Book actions closes on Escape and on a press outside, giving the focus back', async ({ page }) => {
  await importBooks(page, false);
  await openBook(page, 'river-tale');
  const button = page.getByRole('button', { name: 'Book actions' });
  const menu = page.getByRole('group', { name: 'Book actions' });

  await button.click();
  await expect(menu.getByRole('button', { name: 'Remove book' })).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(menu).toHaveCount(0);
  await expect(button).toBeFocused();
  // Escape closed the menu only: the book is still open.
  await expect(page.locator('.kavra-reading-text')).toContainText('Sentence');

  await button.click();
  await expect(menu).toBeVisible();
  await page.locator('.kavra-reading-text').click();
  await expect(menu).toHaveCount(0);
});
