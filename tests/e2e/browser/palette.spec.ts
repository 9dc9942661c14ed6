// The search palette opens on its shortcut without losing a key typed right after it.
import type { Page } from '@playwright/test';
import { expect, openApp, test } from './fixtures';

const BOOKS = [
  {
    name: 'Emma.txt',
    mimeType: 'text/plain',
    buffer: Buffer.from('Emma Woodhouse, handsome, clever, and rich.'),
  },
  { name: 'Walden.txt', mimeType: 'text/plain', buffer: Buffer.from('I went to the woods.') },
];

const palette = (page: Page) => page.getByRole('dialog', { name: 'Search books and commands' });

test('every key typed right after Ctrl+K lands in the palette, Enter included', async ({ page }) => {
  await openApp(page);
  await page.locator('input[data-import-input]').first().setInputFiles(BOOKS);
  await expect(page.locator('.kavra-import-status')).toHaveText('2 books imported.');

  // No wait between the shortcut and the typing: the first letters arrive
  // before the palette has drawn its field.
  await page.keyboard.press('Control+k');
  await page.keyboard.type('walden zz');
  await expect(palette(page).getByRole('combobox')).toHaveValue('walden zz');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await expect(palette(page).getByRole('option').first()).toContainText('Walden');
  await page.keyboard.press('Enter');
  await expect(page.getByRole('tab', { name: 'Walden', selected: true })).toBeVisible();

  await page.keyboard.press('Control+k');
  await page.keyboard.type('emma');
  await page.keyboard.press('Enter');
  await expect(palette(page)).toHaveCount(0);
  await expect(page.getByRole('tab', { name: 'Emma', selected: true })).toBeVisible();
});
