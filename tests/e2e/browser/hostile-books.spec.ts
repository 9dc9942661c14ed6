// Files built to hurt a reader: archives that lie about their sizes and
// Markdown nested past anything a page can show. Each is refused with its
// sentence, nothing of it is stored, and the rest of the batch imports.
import type { Page } from '@playwright/test';
import { WORKER_FROM_BYTES } from '../../../ui/formats/book';
import { zipBombs } from '../../../ui/formats/fixtures';
import { expect, openApp, test } from './fixtures';

interface BookFile {
  name: string;
  mimeType: string;
  buffer: Buffer;
}

const TOO_COMPLEX = 'This chapter is too complex to read';

const problems = (page: Page) => page.getByRole('alert', { name: 'Import problems' });
const failedFile = (page: Page, name: string) =>
  problems(page).getByRole('listitem').filter({ hasText: name });

test('archives that lie about their sizes and Markdown nested 100,000 deep are refused with their sentences', async ({
  page,
}) => {
  // Small archives are inflated on the page, those from 1 MiB up in a worker:
  // the bombs found out only by inflating come again padded past that size.
  const bombs = [
    ...zipBombs().map((bomb, i) => ({ ...bomb, file: `lying-${i + 1}.epub` })),
    ...zipBombs(WORKER_FROM_BYTES)
      .filter((bomb) => !bomb.directory)
      .map((bomb, i) => ({ ...bomb, file: `lying-padded-${i + 1}.epub` })),
  ];
  const files: BookFile[] = [
    ...bombs.map(({ file, bytes }) => ({
      name: file,
      mimeType: 'application/epub+zip',
      buffer: Buffer.from(bytes),
    })),
    { name: 'Quotes.md', mimeType: 'text/markdown', buffer: Buffer.from('>'.repeat(100_000) + ' deep') },
    {
      name: 'Walden.md',
      mimeType: 'text/markdown',
      buffer: Buffer.from('# Walden\n\n> I went to the woods.'),
    },
  ];

  await openApp(page);
  await page.locator('input[data-import-input]').first().setInputFiles(files);

  await expect(page.locator('.kavra-import-status')).toHaveText(
    `1 book imported · ${bombs.length + 1} could not be imported.`,
  );
  for (const { file, message } of bombs) await expect(failedFile(page, file)).toContainText(message);
  await expect(failedFile(page, 'Quotes.md')).toContainText(TOO_COMPLEX);
  await expect(page.getByRole('list', { name: 'Books' }).getByRole('listitem')).toHaveCount(1);
  await expect(page.getByRole('button', { name: 'Open book Walden' }).first()).toBeVisible();
});
