// Reading a book in the built interface: import, open in a tab, page through
// it, and find the same sentence after the page is reloaded.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { corpusDir, expect, openApp, test } from './fixtures';

function tale(): Buffer {
  const parts: string[] = [];
  for (let i = 0; parts.join('').length < 250_000; i++) {
    parts.push(`Sentence ${i} follows the river past the mill.${i % 5 === 4 ? '\n\n' : ' '}`);
  }
  return Buffer.from(parts.join(''), 'utf8');
}

const rail = (page: Page) => page.getByRole('navigation', { name: 'Workspace tools' });
const collection = (page: Page) => page.getByRole('region', { name: /^(All books|Bookmarks)$/ }).first();

async function importTale(page: Page) {
  await expect(rail(page).getByRole('button', { name: 'Settings' })).toBeVisible();
  await page.locator('input[data-import-input]').first().setInputFiles({
    name: 'river-tale.txt',
    mimeType: 'text/plain',
    buffer: tale(),
  });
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

/** The first sentence number whose words sit on the page shown. */
async function firstSentenceOnPage(page: Page): Promise<string> {
  return page.evaluate(() => {
    const pager = document.querySelector('.kavra-reading-pager')!.getBoundingClientRect();
    const walker = document.createTreeWalker(
      document.querySelector('.kavra-reading-text')!,
      NodeFilter.SHOW_TEXT,
    );
    const range = document.createRange();
    for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
      const match = /Sentence \d+/g;
      for (let m = match.exec(node.data); m; m = match.exec(node.data)) {
        range.setStart(node, m.index);
        range.setEnd(node, m.index + m[0].length);
        const rect = range.getBoundingClientRect();
        if (rect.left >= pager.left && rect.right <= pager.right && rect.width > 0) return m[0];
      }
    }
    return '';
  });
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
  const sentence = await firstSentenceOnPage(page);
  expect(sentence).not.toBe('');
  await expect(page.locator('.kavra-reader-footer')).toContainText('Your reading stays on this device', {
    timeout: 10_000,
  });

  await page.reload();
  await reopenedTale(page);
  await expect(page.locator('.kavra-reading-progress')).toHaveText(/· 7 \/ \d+$/);
  expect(await firstSentenceOnPage(page)).toBe(sentence);
});

test('a PDF opens page by page with its text layer under the policy', async ({ page }) => {
  const path = join(corpusDir(), 'pdf/pdfjs-tracemonkey.pdf');
  test.skip(!existsSync(path), `the sample corpus is not at ${path}`);
  await openApp(page);
  await expect(rail(page).getByRole('button', { name: 'Settings' })).toBeVisible();
  await page
    .locator('input[data-import-input]')
    .first()
    .setInputFiles({
      name: 'tracemonkey.pdf',
      mimeType: 'application/pdf',
      buffer: readFileSync(path),
    });
  const open = collection(page).getByRole('button', { name: /^Open book / });
  await expect(open).toHaveCount(1);
  await open.click();
  await expect(page.locator('.kavra-reading-position')).toHaveText('Page 1 of 14');
  await expect(page.locator('.kavra-reader-footer')).toContainText('PDF · 14 pages');
  await expect(page.locator('.kavra-pdf-text span').first()).toBeAttached();
  await page.locator('.kavra-pdf-surface').focus();
  await page.keyboard.press('ArrowRight');
  await expect(page.locator('.kavra-reading-position')).toHaveText('Page 2 of 14');
  await expect(page.locator('.kavra-pdf-text')).toContainText(/\w+/);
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

/** Every sentence number wholly on the page shown. */
async function sentencesOnPage(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const pager = document.querySelector('.kavra-reading-pager')!.getBoundingClientRect();
    const walker = document.createTreeWalker(
      document.querySelector('.kavra-reading-text')!,
      NodeFilter.SHOW_TEXT,
    );
    const range = document.createRange();
    const shown: string[] = [];
    for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
      const match = /Sentence \d+/g;
      for (let m = match.exec(node.data); m; m = match.exec(node.data)) {
        range.setStart(node, m.index);
        range.setEnd(node, m.index + m[0].length);
        const rect = range.getBoundingClientRect();
        if (rect.left >= pager.left && rect.right <= pager.right && rect.width > 0) shown.push(m[0]);
      }
    }
    return shown;
  });
}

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
  const sentence = await firstSentenceOnPage(page);
  const fontSize = () =>
    page.evaluate(() => getComputedStyle(document.querySelector('.kavra-reading-text')!).fontSize);
  const before = await fontSize();

  await page.keyboard.press('Control+Equal');
  await page.keyboard.press('Control+Equal');
  await expect.poll(fontSize).toBe(`${parseFloat(before) + 4}px`);
  await expect.poll(() => sentencesOnPage(page)).toContain(sentence);

  await page.keyboard.press('Control+Minus');
  await expect.poll(fontSize).toBe(`${parseFloat(before) + 2}px`);
  await page.keyboard.press('Control+0');
  await expect.poll(fontSize).toBe(before);
  await expect.poll(() => sentencesOnPage(page)).toContain(sentence);
});
