// Covers in the library: every book shows its own picture (EPUB, FB2, PDF,
// CBZ) or one drawn from its title; the grid of covers stays chosen after a
// reload, and the details show the cover too.
import { readFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import type { Page } from '@playwright/test';
import { corpusDir, expect, openApp, settledVault, storedVault, test } from './fixtures';

const BOOKS = [
  ['epub/pandoc-epub2_cover.epub', 'Pandoc EPUB Test'],
  ['fb2/isdenmois-murakami-png-labelled-jpeg.fb2', 'Норвежский лес'],
  ['pdf/pdfjs-bug1937438-pdf20-latex.pdf', 'Math Test One'],
  // More PDFs than are drawn at once, all through one shared PDF worker.
  ['pdf/pdfjs-tracemonkey.pdf', 'pdfjs-tracemonkey'],
  ['pdf/pdfjs-vertical-japanese.pdf', 'pdfjs-vertical-japanese'],
  // Text in standard fonts the application supplies (Arial, Helvetica): the
  // PDF worker fetches each font once and draws both covers from it.
  ['pdf/pdfjs-issue6069-junk-before-header.pdf', 'pdfjs-issue6069-junk-before-header'],
  ['pdf/pdfjs-asciihexdecode-pdf10.pdf', 'pdfjs-asciihexdecode-pdf10'],
  ['comic/darkseid-captain-science-001-subfolder.cbz', 'darkseid-captain-science-001-subfolder'],
] as const;

const card = (page: Page, title: string) =>
  page.getByRole('list', { name: 'Books' }).getByRole('listitem').filter({ hasText: title });

/**
 * What a card shows: its own picture (with its decoded width) or a cover drawn
 * from the title. Looked up afresh in one step, as the grid redraws its cards.
 */
async function coverOf(page: Page, title: string): Promise<{ picture: number } | { drawn: string } | null> {
  return page.evaluate((wanted) => {
    const item = [...document.querySelectorAll('[aria-label="Books"] [role="listitem"]')].find(
      (element) => element.querySelector('.kavra-book-title')?.textContent === wanted,
    );
    if (!item) return null;
    const image = item.querySelector<HTMLImageElement>('img.kavra-cover');
    if (image) return { picture: image.complete ? image.naturalWidth : 0 };
    return { drawn: item.querySelector('.kavra-cover-drawn')?.textContent ?? '' };
  }, title);
}

/** The share of a card's cover picture that is not blank paper: a page drawn empty has none. */
async function inkOf(page: Page, title: string): Promise<number> {
  return page.evaluate((wanted) => {
    const item = [...document.querySelectorAll('[aria-label="Books"] [role="listitem"]')].find(
      (element) => element.querySelector('.kavra-book-title')?.textContent === wanted,
    );
    const image = item?.querySelector<HTMLImageElement>('img.kavra-cover');
    if (!image?.naturalWidth) return 0;
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d')!;
    context.drawImage(image, 0, 0);
    const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
    let inked = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i]! + data[i + 1]! + data[i + 2]! < 600) inked += 1;
    return inked / (data.length / 4);
  }, title);
}

test('books show their covers in the grid, a book without one a drawn cover, and the grid stays chosen', async ({
  page,
}) => {
  test.setTimeout(120_000);
  await openApp(page);
  await page
    .locator('input[data-import-input]')
    .first()
    .setInputFiles([
      ...BOOKS.map(([path]) => ({
        name: basename(path),
        mimeType: 'application/octet-stream',
        buffer: readFileSync(join(corpusDir(), path)),
      })),
      { name: 'Plain.txt', mimeType: 'text/plain', buffer: Buffer.from('A book of plain words.') },
    ]);
  await expect(page.locator('.kavra-import-status')).toHaveText(`${BOOKS.length + 1} books imported.`, {
    timeout: 60_000,
  });
  const beforeChoice = await settledVault(page);
  await page.getByRole('button', { name: 'Covers' }).click();
  await expect(page.getByRole('button', { name: 'Covers' })).toHaveAttribute('aria-pressed', 'true');

  for (const [, title] of BOOKS) {
    await expect
      .poll(async () => coverOf(page, title), { timeout: 30_000, message: `the cover of ${title}` })
      .toEqual({ picture: expect.any(Number) });
    expect(((await coverOf(page, title)) as { picture: number }).picture).toBeGreaterThan(0);
  }
  // A PDF's cover is its first page drawn small: text on paper, not a blank sheet.
  for (const [path, title] of BOOKS)
    if (path.endsWith('.pdf'))
      expect(await inkOf(page, title), `ink on the cover of ${title}`).toBeGreaterThan(0.0005);
  await expect.poll(() => coverOf(page, 'Plain')).toEqual({ drawn: expect.stringContaining('Plain') });

  // The choice is saved with the vault; a reload before that save lands would
  // be a window torn away mid-write, which closing the app never does.
  await expect.poll(() => storedVault(page), { timeout: 30_000 }).not.toBe(beforeChoice);
  await page.reload();
  await expect(page.getByRole('button', { name: 'Covers' })).toHaveAttribute('aria-pressed', 'true');
  await expect
    .poll(() => coverOf(page, 'Pandoc EPUB Test'), { timeout: 30_000 })
    .toEqual({ picture: expect.any(Number) });

  await card(page, 'Pandoc EPUB Test')
    .getByRole('button', { name: 'More info about Pandoc EPUB Test' })
    .click();
  const details = page.getByRole('complementary', { name: 'Book details' });
  await expect(details.getByRole('img', { name: 'Cover of Pandoc EPUB Test' })).toBeVisible();
});
