// Reading a book in the built interface: import, open in a tab, page through
// it, and find the same sentence after the page is reloaded.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { corpusDir, expect, importBooks, openApp, sentencesOnShow, test } from './fixtures';

function tale(): Buffer {
  const parts: string[] = [];
  for (let i = 0; parts.join('').length < 250_000; i++) {
    parts.push(`Sentence ${i} follows the river past the mill.${i % 5 === 4 ? '\n\n' : ' '}`);
  }
  return Buffer.from(parts.join(''), 'utf8');
}

const collection = (page: Page) => page.getByRole('region', { name: /^(All books|Bookmarks)$/ }).first();

async function importTale(page: Page) {
  await importBooks(page, { name: 'river-tale.txt', mimeType: 'text/plain', buffer: tale() });
  await expect(collection(page).getByRole('button', { name: 'Open book river-tale' })).toBeVisible();
}

async function openTale(page: Page) {
  await collection(page).getByRole('button', { name: 'Open book river-tale' }).click();
  await expect(page.locator('.kavra-reading-position')).toHaveText(/Section \d+ of 3/);
  await expect(page.locator('.kavra-reading-text')).toContainText('Sentence');
}

/** After a reload the workspace comes back with the book open in it. */
async function reopenedTale(page: Page) {
  await expect(page.getByRole('tab', { name: 'river-tale', selected: true })).toBeVisible();
  await expect(page.locator('.kavra-reading-position')).toHaveText(/Section \d+ of 3/);
  await expect(page.locator('.kavra-reading-text')).toContainText('Sentence');
}

test('the place in a book survives a reload, in paged layout', async ({ page }) => {
  await openApp(page);
  await importTale(page);
  await openTale(page);
  await page.getByRole('button', { name: 'Reading appearance' }).click();
  await page.getByLabel('Layout').selectOption('pages');
  await page.getByRole('button', { name: 'Reading appearance' }).click();
  await page.locator('.kavra-reading-surface').focus();
  for (let i = 0; i < 6; i++) await page.keyboard.press('PageDown');
  await expect(page.locator('.kavra-reading-progress')).toHaveText(/· 7 \/ \d+$/);
  const sentence = (await sentencesOnShow(page))[0];
  expect(sentence).not.toBe('');
  await expect(page.locator('.kavra-reader-footer')).toContainText('Your reading stays on this device', {
    timeout: 10_000,
  });

  await page.reload();
  await reopenedTale(page);
  await expect(page.locator('.kavra-reading-progress')).toHaveText(/· 7 \/ \d+$/);
  expect((await sentencesOnShow(page))[0]).toBe(sentence);
});

const TRACEMONKEY = join(corpusDir(), 'pdf/pdfjs-tracemonkey.pdf');

async function openTracemonkey(page: Page) {
  test.skip(!existsSync(TRACEMONKEY), `the sample corpus is not at ${TRACEMONKEY}`);
  await openApp(page);
  await importBooks(page, {
    name: 'tracemonkey.pdf',
    mimeType: 'application/pdf',
    buffer: readFileSync(TRACEMONKEY),
  });
  const open = collection(page).getByRole('button', { name: /^Open book / });
  await expect(open).toHaveCount(1);
  await open.click();
  await expect(page.locator('.kavra-reading-position')).toHaveText('Page 1 of 14');
  await expect(page.locator('.kavra-reader-footer')).toContainText('PDF · 14 pages');
  await expect(page.locator('.kavra-pdf-text span').first()).toBeAttached();
}

test('a PDF opens page by page with its text layer under the policy', async ({ page }) => {
  await openTracemonkey(page);
  await page.locator('.kavra-pdf-surface').focus();
  await page.keyboard.press('ArrowRight');
  await expect(page.locator('.kavra-reading-position')).toHaveText('Page 2 of 14');
  await expect(page.locator('.kavra-pdf-text')).toContainText(/\w+/);
});

/** Each page's opening words, as its text layer reads them. */
const PAGE_TEXT: Record<number, string> = {
  1: 'Trace-based Just-in-Time Type Specialization',
  2: 'Hence, recording and compiling a trace speculates',
  3: 'LIR snippet for sample program',
  13: 'Fraction of time spent on major VM activities',
  14: 'not be interpreted as necessarily representing',
};

/**
 * The canvas on show, as ink (non-white device pixels) in 16 horizontal bands:
 * blank when all are 0, and the same page drawn at the same size gives the same bands.
 */
async function shownInk(
  page: Page,
): Promise<{ page: string; width: number; bands: number[]; offLayer: number }> {
  return page.locator('.kavra-pdf-page canvas:not([hidden])').evaluate((element) => {
    const canvas = element as HTMLCanvasElement;
    const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
    const bands = Array.from({ length: 16 }, () => 0);
    for (let i = 0; i < data.length; i += 4) {
      if (data[i]! + data[i + 1]! + data[i + 2]! < 600)
        bands[Math.floor((i / 4 / canvas.width / canvas.height) * 16)]!++;
    }
    // How far the text layer on show lies from the canvas, in CSS pixels.
    const box = canvas.getBoundingClientRect();
    const layer = document.querySelector('.kavra-pdf-text')!.getBoundingClientRect();
    const offLayer = Math.max(
      ...[box.left - layer.left, box.top - layer.top, box.width - layer.width, box.height - layer.height].map(
        Math.abs,
      ),
    );
    return { page: canvas.dataset.page ?? '', width: box.width, bands, offLayer };
  });
}

const inkTotal = (bands: number[]) => bands.reduce((a, b) => a + b, 0);
/** How far two drawings' ink differs, as a share of the first's. */
const inkDistance = (a: number[], b: number[]) =>
  a.reduce((sum, value, i) => sum + Math.abs(value - b[i]!), 0) / Math.max(1, inkTotal(a));

test('PDF pages drawn ahead show the page turned to, at the scale in force, and none past the last', async ({
  page,
}) => {
  await openTracemonkey(page);
  const position = page.locator('.kavra-reading-position');
  const layer = page.locator('.kavra-pdf-text');
  const spare = (n: number) => page.locator(`.kavra-pdf-page canvas[hidden][data-page="${n}"]`);
  const surface = page.locator('.kavra-pdf-surface');
  const showsPage = async (n: number, others: number[]) => {
    await expect(position).toHaveText(`Page ${n} of 14`);
    await expect(layer).toContainText(PAGE_TEXT[n]!);
    for (const other of others) await expect(layer).not.toContainText(PAGE_TEXT[other]!);
    await expect(page.locator('.kavra-pdf-page')).toBeVisible();
    const ink = await shownInk(page);
    expect(ink.page).toBe(String(n));
    expect(inkTotal(ink.bands)).toBeGreaterThan(1000);
    // The library rounds the layer's size down to whole pixels.
    expect(ink.offLayer).toBeLessThan(1.01);
    return ink;
  };
  const first = await showsPage(1, []);

  // Forward onto the page drawn ahead: its canvas, its text, not page 1's.
  await expect(spare(2)).toBeAttached();
  await surface.focus();
  await page.keyboard.press('ArrowRight');
  const second = await showsPage(2, [1]);
  expect(inkDistance(first.bands, second.bands)).toBeGreaterThan(0.05);

  // Back while page 3 is drawn ahead: page 1 is drawn again, the same as before.
  await expect(spare(3)).toBeAttached();
  await page.keyboard.press('ArrowLeft');
  const again = await showsPage(1, [2, 3]);
  expect(inkDistance(first.bands, again.bands)).toBeLessThan(0.01);
  expect(again.width).toBeCloseTo(first.width, 0);

  // A zoom after page 2 was drawn ahead: both this page and the next at 200 %.
  await expect(spare(2)).toBeAttached();
  await page.getByRole('button', { name: 'Reading appearance' }).click();
  await page.getByLabel('PDF zoom').selectOption('200');
  await page.getByRole('button', { name: 'Reading appearance' }).click();
  await expect.poll(async () => Math.round((await shownInk(page)).width)).toBe(1224);
  await expect(spare(2)).toBeAttached();
  await surface.focus();
  await page.keyboard.press('ArrowRight');
  const zoomed = await showsPage(2, [1]);
  expect(Math.round(zoomed.width)).toBe(1224);

  // To the last page over the one before it: nothing is drawn past it.
  await page.getByLabel('Go to page').fill('13');
  await page.getByLabel('Go to page').press('Enter');
  await showsPage(13, [2]);
  await expect(spare(14)).toBeAttached();
  await surface.focus();
  await page.keyboard.press('ArrowRight');
  await showsPage(14, [13]);
  await page.keyboard.press('ArrowRight');
  await page.waitForTimeout(500);
  await showsPage(14, [13]);
  expect(
    await page
      .locator('.kavra-pdf-page canvas[hidden]')
      .evaluate((c) => [
        (c as HTMLCanvasElement).width,
        (c as HTMLCanvasElement).height,
        c.getAttribute('data-page'),
      ]),
  ).toEqual([0, 0, null]);
  await expect(page.locator('.kavra-reader [role="alert"]')).toHaveCount(0);
});

test('a PDF page is drawn when the window paints no frames', async ({ page }) => {
  await openTracemonkey(page);
  // A hidden or minimised window runs no animation frames.
  await page.evaluate(() => {
    window.requestAnimationFrame = () => 0;
  });
  await page.getByLabel('Go to page').fill('13');
  await page.getByLabel('Go to page').press('Enter');
  await expect(page.locator('.kavra-reading-position')).toHaveText('Page 13 of 14');
  await expect(page.locator('.kavra-pdf-text')).toContainText(PAGE_TEXT[13]!);
  await expect(page.locator('.kavra-pdf-page')).toBeVisible();
  const ink = await shownInk(page);
  expect(ink.page).toBe('13');
  expect(inkTotal(ink.bands)).toBeGreaterThan(1000);
});

test('opening Settings saves the place in the book before it shows', async ({ page }) => {
  await openApp(page);
  await importTale(page);
  await openTale(page);
  await expect(page.locator('.kavra-reader-footer')).toContainText('Your reading stays on this device');
  // Scroll and ask for Settings in one go, well inside the save's 700 ms wait.
  const before = await page.evaluate(async () => {
    const surface = document.querySelector<HTMLElement>('.kavra-reading-surface')!;
    surface.scrollTop += 3000;
    surface.dispatchEvent(new Event('scroll'));
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const footer = document.querySelector('.kavra-reader-footer')!.textContent;
    document.querySelector<HTMLElement>('nav[aria-label="Workspace tools"] [aria-label="Settings"]')!.click();
    return footer;
  });
  expect(before).toContain('Changes waiting to save');
  await expect(page.getByRole('heading', { name: 'Settings', level: 1 })).toBeVisible();
  // The settings page shows once the place is saved.
  expect(await page.locator('.kavra-reader-footer').textContent()).toContain(
    'Your reading stays on this device',
  );
});

test('Ctrl+=, Ctrl+- and Ctrl+0 change the text size and keep the sentence on show', async ({ page }) => {
  await openApp(page);
  await importTale(page);
  await openTale(page);
  await page.getByRole('button', { name: 'Reading appearance' }).click();
  await page.getByLabel('Layout').selectOption('pages');
  await page.getByRole('button', { name: 'Reading appearance' }).click();
  await page.locator('.kavra-reading-surface').focus();
  for (let i = 0; i < 5; i++) await page.keyboard.press('PageDown');
  await expect(page.locator('.kavra-reading-progress')).toHaveText(/· 6 \/ \d+$/);
  const sentence = (await sentencesOnShow(page))[0];
  const fontSize = () =>
    page.evaluate(() => getComputedStyle(document.querySelector('.kavra-reading-text')!).fontSize);
  const before = await fontSize();

  await page.keyboard.press('Control+Equal');
  await page.keyboard.press('Control+Equal');
  await expect.poll(fontSize).toBe(`${parseFloat(before) + 4}px`);
  await expect.poll(() => sentencesOnShow(page)).toContain(sentence);

  await page.keyboard.press('Control+Minus');
  await expect.poll(fontSize).toBe(`${parseFloat(before) + 2}px`);
  await page.keyboard.press('Control+0');
  await expect.poll(fontSize).toBe(before);
  await expect.poll(() => sentencesOnShow(page)).toContain(sentence);
});
