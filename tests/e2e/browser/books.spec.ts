// Comic archives and Kindle books in the built interface: imported from the
// sample corpus, decoded by their workers under the policy, opened and read.
import { existsSync } from 'node:fs';
import { basename, join } from 'node:path';
import type { Page } from '@playwright/test';
import { corpusDir, expect, openApp, test } from './fixtures';

const rail = (page: Page) => page.getByRole('navigation', { name: 'Workspace tools' });
const collection = (page: Page) => page.getByRole('region', { name: /^(All books|Bookmarks)$/ }).first();
const position = (page: Page) => page.locator('.kavra-reading-position');

/** Imports one corpus file through the file input and opens it. */
async function importAndOpen(page: Page, corpusPath: string, title: string): Promise<void> {
  const file = join(corpusDir(), corpusPath);
  test.skip(!existsSync(file), `the sample corpus is not at ${file}`);
  await openApp(page);
  await expect(rail(page).getByRole('button', { name: 'Settings' })).toBeVisible();
  await page.locator('input[data-import-input]').first().setInputFiles(file);
  const open = collection(page).getByRole('button', { name: `Open book ${title}` });
  await expect(open, `${basename(file)} to be imported`).toBeVisible({ timeout: 30_000 });
  await open.click();
}

/** The comic page on show has been decoded and drawn. */
async function pageShown(page: Page): Promise<void> {
  await expect
    .poll(() =>
      page.evaluate(
        () =>
          [...document.querySelectorAll<HTMLImageElement>('.kavra-comic-surface img')].filter(
            (img) => img.naturalWidth > 0,
          ).length,
      ),
    )
    .toBe(1);
}

test('a RAR comic opens page by page', async ({ page }) => {
  await importAndOpen(page, 'comic/gen-rar5-3pages.cbr', 'gen-rar5-3pages');
  await expect(position(page)).toHaveText('Page 1 of 3');
  await expect(page.locator('.kavra-reader-footer')).toContainText('CBR · 3 pages');
  await pageShown(page);
  await page.getByRole('button', { name: 'Next', exact: true }).click();
  await expect(position(page)).toHaveText('Page 2 of 3');
  await page.locator('.kavra-comic-surface').focus();
  await page.keyboard.press('ArrowRight');
  await expect(position(page)).toHaveText('Page 3 of 3');
  await pageShown(page);
});

test('a 7-Zip comic read right to left goes back on ArrowRight', async ({ page }) => {
  await importAndOpen(page, 'comic/darkseid-captain-science-001.cb7', 'darkseid-captain-science-001');
  await expect(position(page)).toHaveText('Page 1 of 5');
  await pageShown(page);
  const surface = page.locator('.kavra-comic-surface');
  await surface.focus();
  await page.keyboard.press('ArrowRight');
  await expect(position(page)).toHaveText('Page 2 of 5');

  await page.getByRole('button', { name: 'Reading appearance' }).click();
  await page.getByLabel('Reading direction').selectOption('rtl');
  await page.getByRole('button', { name: 'Reading appearance' }).click();
  await expect(surface).toHaveAttribute('dir', 'rtl');
  await surface.focus();
  await page.keyboard.press('ArrowRight');
  await expect(position(page)).toHaveText('Page 1 of 5');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  await expect(position(page)).toHaveText('Page 3 of 5');
  await pageShown(page);
});

test('a MOBI book opens as text and turns its chapters', async ({ page }) => {
  await importAndOpen(page, 'mobi/klakegg-dukkehjem-mobi6.mobi', 'Et dukkehjem');
  await expect(position(page)).toHaveText('Section 1 of 7');
  await expect(page.locator('.kavra-reader-footer')).toContainText('MOBI · 7 chapters');
  await expect(page.locator('.kavra-reading-text')).toContainText(/\w{4,}/);
  await page.getByRole('button', { name: 'Next', exact: true }).click();
  await expect(position(page)).toHaveText('Section 2 of 7');
  await expect(page.locator('.kavra-reading-text')).toContainText('Advokat Helmer');
});
