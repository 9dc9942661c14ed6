// The place and the status a reader leaves in a book: the same sentence after
// the text changes size, width or layout, "Finished" at the end of the last
// section, a save that meets another window's save kept as a draft, and a
// comic read right to left turning back on ArrowRight.
import { zipSync } from 'fflate';
import type { Page } from '@playwright/test';
import { expect, importBooks, openApp, sentencesOnShow, test } from './fixtures';

function tale(): Buffer {
  const parts: string[] = [];
  for (let i = 0; parts.join('').length < 250_000; i++) {
    parts.push(`Sentence ${i} follows the river past the mill.${i % 5 === 4 ? '\n\n' : ' '}`);
  }
  return Buffer.from(parts.join(''), 'utf8');
}

const rail = (page: Page) => page.getByRole('navigation', { name: 'Workspace tools' });
const collection = (page: Page) => page.getByRole('region', { name: /^(All books|Bookmarks)$/ }).first();
const appearance = (page: Page) => page.getByRole('button', { name: 'Reading appearance' });

async function importFile(page: Page, name: string, mimeType: string, buffer: Buffer, title: string) {
  await importBooks(page, { name, mimeType, buffer });
  // A book of megabytes takes WebKitGTK a while to convert and seal.
  await expect(collection(page).getByRole('button', { name: `Open book ${title}` })).toBeVisible({
    timeout: 60_000,
  });
}

async function openTale(page: Page) {
  await collection(page).getByRole('button', { name: 'Open book river-tale' }).click();
  await expect(page.locator('.kavra-reading-position')).toHaveText(/Section \d+ of 3/);
  await expect(page.locator('.kavra-reading-text')).toContainText('Sentence');
}

/** After a reload (or in a second window) the workspace comes back with the book open in it. */
async function reopenedTale(page: Page) {
  await expect(page.getByRole('tab', { name: 'river-tale', selected: true })).toBeVisible();
  await expect(page.locator('.kavra-reading-position')).toHaveText(/Section \d+ of 3/);
  await expect(page.locator('.kavra-reading-text')).toContainText('Sentence');
}

async function savedOnDevice(page: Page) {
  await expect(page.locator('.kavra-reader-footer')).toContainText('Your reading stays on this device');
}

/**
 * Notes from now on every line the reader's footer shows, however briefly.
 * "Changes waiting to save" lasts the 700 ms before a save starts, less than
 * one WebDriver command can take in WebKitGTK, so a check that looks at the
 * footer after the step could miss a line the reader did see.
 */
async function watchFooter(page: Page): Promise<() => Promise<string[]>> {
  await page.evaluate(() => {
    const lines: string[] = [];
    const note = () => {
      const text = document.querySelector('.kavra-reader-footer')?.textContent ?? '';
      if (lines.at(-1) !== text) lines.push(text);
    };
    note();
    new MutationObserver(note).observe(document.body, {
      subtree: true,
      childList: true,
      characterData: true,
    });
    (window as unknown as { __footerLines: string[] }).__footerLines = lines;
  });
  return () => page.evaluate(() => [...(window as unknown as { __footerLines: string[] }).__footerLines]);
}

/** The footer showed "Changes waiting to save" since `lines` began, then the saved line. */
async function waitedThenSaved(page: Page, lines: () => Promise<string[]>) {
  await expect
    .poll(async () => (await lines()).some((line) => line.includes('Changes waiting to save')))
    .toBe(true);
  await savedOnDevice(page);
}

test('the first sentence on the page stays in view when the text size and width change', async ({ page }) => {
  await openApp(page);
  await importFile(page, 'river-tale.txt', 'text/plain', tale(), 'river-tale');
  await openTale(page);
  await appearance(page).click();
  await page.getByLabel('Layout').selectOption('pages');
  await appearance(page).click();
  await page.locator('.kavra-reading-surface').focus();
  for (let i = 0; i < 5; i++) await page.keyboard.press('PageDown');
  await expect(page.locator('.kavra-reading-progress')).toHaveText(/· 6 \/ \d+$/);
  const [sentence] = await sentencesOnShow(page);
  expect(sentence).toMatch(/^Sentence \d+$/);
  const pages = await page.locator('.kavra-reading-progress').textContent();

  await appearance(page).click();
  await page.getByLabel(/^Text size/).fill('28');
  await expect(page.locator('.kavra-reading-progress')).not.toHaveText(pages ?? '');
  await expect.poll(() => sentencesOnShow(page)).toContain(sentence);

  await page.getByLabel(/^Reading width/).fill('400');
  await expect.poll(() => sentencesOnShow(page)).toContain(sentence);

  // The width's own save first: a change made while a save is under way shows
  // as "Saving your place…" only, which would hide the one the layout makes.
  await savedOnDevice(page);
  const footer = await watchFooter(page);
  await page.getByLabel('Layout').selectOption('scroll');
  await expect.poll(() => sentencesOnShow(page)).toContain(sentence);
  await waitedThenSaved(page, footer);

  // The anchor, not the offset, is what the reopened book lands on.
  await page.reload();
  await reopenedTale(page);
  await expect.poll(() => sentencesOnShow(page)).toContain(sentence);
});

test('reading to the end of the last section marks the book "Finished"', async ({ page }) => {
  await openApp(page);
  await importFile(page, 'river-tale.txt', 'text/plain', tale(), 'river-tale');
  await openTale(page);
  const goTo = page.getByLabel('Go to chapter');
  await goTo.fill('3');
  await goTo.press('Enter');
  await expect(page.locator('.kavra-reading-position')).toHaveText('Section 3 of 3');
  await savedOnDevice(page);
  const footer = await watchFooter(page);
  await page.locator('.kavra-reading-surface').evaluate((el) => {
    el.scrollTop = el.scrollHeight;
  });
  await expect(page.locator('.kavra-reading-progress')).toHaveText('100%');
  await waitedThenSaved(page, footer);

  await page.reload();
  await reopenedTale(page);
  await rail(page).getByRole('button', { name: 'All books' }).click();
  await collection(page).getByRole('button', { name: 'More info about river-tale' }).click();
  await expect(page.locator('.kavra-details-list dt:text-is("Reading status") + dd')).toHaveText('Finished');
});

/** Markdown long enough to take its time converting: some 40 parts of numbered sentences. */
function longTale(): Buffer {
  const parts: string[] = [];
  let length = 0;
  for (let i = 0; length < 4_000_000; i++) {
    const sentence = `Sentence ${i} *follows* the **river** past [the mill](#m${i}).${i % 5 === 4 ? '\n\n' : ' '}`;
    parts.push(sentence);
    length += sentence.length;
  }
  return Buffer.from(parts.join(''), 'utf8');
}

test('a chapter asked for while a long book still converts is where the reader lands', async ({ page }) => {
  await openApp(page);
  await importFile(page, 'long-river.md', 'text/markdown', longTale(), 'long-river');
  // When the book became ready, and when the chapter was asked for.
  await page.evaluate(() => {
    const times = { ready: 0, asked: 0, shown: 0 };
    (window as unknown as { __opening: typeof times }).__opening = times;
    const note = () => {
      const text = document.querySelector('.kavra-reading-text')?.textContent;
      const opening = document.querySelector('.kavra-reader .kavra-reading-opening');
      if (text && opening && !times.shown) times.shown = performance.now();
      if (text && !opening && !times.ready) times.ready = performance.now();
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true });
    document.addEventListener('submit', () => (times.asked ||= performance.now()), true);
  });
  await collection(page).getByRole('button', { name: 'Open book long-river' }).click();
  // The first part shows, with the book still opening.
  await expect(page.locator('.kavra-reading-text')).toContainText('Sentence 0 follows the river');
  await expect(page.locator('.kavra-reader .kavra-reading-opening')).toHaveText('Opening book…');
  const position = await page.locator('.kavra-reading-position').textContent();
  const total = Number(/^Section 1 of (\d+)$/.exec(position ?? '')?.[1]);
  expect(total).toBeGreaterThan(30);
  const goTo = page.getByLabel('Go to chapter');
  await goTo.fill('25');
  await goTo.press('Enter');
  await expect(page.locator('.kavra-reading-position')).toHaveText(`Section 25 of ${total}`, {
    timeout: 60_000,
  });
  const times = await page.evaluate(
    () => (window as unknown as { __opening: { ready: number; asked: number; shown: number } }).__opening,
  );
  expect(times.shown).toBeGreaterThan(0);
  expect(times.asked).toBeGreaterThan(times.shown);
  // Asked for before the book was ready: the case where the reader was sent back.
  expect(times.ready === 0 || times.asked < times.ready).toBe(true);
  await expect(goTo).toHaveValue('25');
  // Section 25 begins some 24 parts of 100,000 characters in.
  const first = await page
    .locator('.kavra-reading-text')
    .evaluate((el) => /Sentence (\d+)/.exec(el.textContent ?? '')?.[1]);
  expect(Number(first)).toBeGreaterThan(24 * 1300);
  await savedOnDevice(page);
  await page.reload();
  await expect(page.locator('.kavra-reading-position')).toHaveText(`Section 25 of ${total}`);
});

/** PNG bytes of a plain page with its number drawn large, made by the page's own canvas. */
async function comicPages(page: Page, count: number): Promise<Buffer[]> {
  const urls = await page.evaluate((n) => {
    const canvas = document.createElement('canvas');
    canvas.width = 300;
    canvas.height = 450;
    const ctx = canvas.getContext('2d')!;
    return Array.from({ length: n }, (_, i) => {
      ctx.fillStyle = '#f4efe4';
      ctx.fillRect(0, 0, 300, 450);
      ctx.fillStyle = '#222';
      ctx.font = '160px sans-serif';
      ctx.fillText(String(i + 1), 100, 280);
      return canvas.toDataURL('image/png');
    });
  }, count);
  return urls.map((url) => Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}

test('a comic read right to left goes back on ArrowRight and forward on ArrowLeft', async ({ page }) => {
  await openApp(page);
  const images = await comicPages(page, 3);
  const files: Record<string, Uint8Array> = {
    'ComicInfo.xml': new TextEncoder().encode(
      '<?xml version="1.0"?><ComicInfo><Manga>YesAndRightToLeft</Manga></ComicInfo>',
    ),
  };
  images.forEach((png, i) => (files[`page-0${i + 1}.png`] = new Uint8Array(png)));
  await importFile(
    page,
    'tide-scroll.cbz',
    'application/vnd.comicbook+zip',
    Buffer.from(zipSync(files)),
    'tide-scroll',
  );
  await collection(page).getByRole('button', { name: 'Open book tide-scroll' }).click();
  await expect(page.locator('.kavra-reading-position')).toHaveText('Page 1 of 3');

  await appearance(page).click();
  await page.getByLabel('Reading direction').selectOption('rtl');
  await appearance(page).click();
  await page.locator('.kavra-comic-surface').focus();
  await page.keyboard.press('ArrowLeft');
  await expect(page.locator('.kavra-reading-position')).toHaveText('Page 2 of 3');
  await page.keyboard.press('ArrowLeft');
  await expect(page.locator('.kavra-reading-position')).toHaveText('Page 3 of 3');
  await page.keyboard.press('ArrowRight');
  await expect(page.locator('.kavra-reading-position')).toHaveText('Page 2 of 3');
  // The buttons follow page numbers whatever the direction.
  await page.getByRole('button', { name: 'Previous' }).click();
  await expect(page.locator('.kavra-reading-position')).toHaveText('Page 1 of 3');
});

test("a save that meets another window's save offers retry and discard and loses neither place", async ({
  page,
  context,
}) => {
  await openApp(page);
  await importFile(page, 'river-tale.txt', 'text/plain', tale(), 'river-tale');
  await openTale(page);
  await expect(page.locator('.kavra-reading-position')).toHaveText('Section 1 of 3');
  await savedOnDevice(page);

  const other = await context.newPage();
  await openApp(other);
  await reopenedTale(other);
  const otherGoTo = other.getByLabel('Go to chapter');
  await otherGoTo.fill('3');
  const otherFooter = await watchFooter(other);
  await otherGoTo.press('Enter');
  await expect(other.locator('.kavra-reading-position')).toHaveText('Section 3 of 3');
  await waitedThenSaved(other, otherFooter);

  await page.getByRole('button', { name: 'Next' }).click();
  await expect(page.locator('.kavra-reading-position')).toHaveText('Section 2 of 3');
  const alert = page.locator('.kavra-reading-alert');
  await expect(alert).toContainText(/another window/i);
  await expect(alert).toContainText('Your reading changes are still here.');
  await expect(alert.getByRole('button', { name: 'Retry save' })).toBeVisible();
  await expect(alert.getByRole('button', { name: 'Discard unsaved changes' })).toBeVisible();
  // Retrying cannot overwrite the other window's save: the draft stays on
  // screen, the choices stay offered, and the stored place is the other one.
  await alert.getByRole('button', { name: 'Retry save' }).click();
  await expect(alert.getByRole('button', { name: 'Retry save' })).toBeVisible();
  await expect(page.locator('.kavra-reading-position')).toHaveText('Section 2 of 3');
  await other.reload();
  await reopenedTale(other);
  await expect(other.locator('.kavra-reading-position')).toHaveText('Section 3 of 3');
});
