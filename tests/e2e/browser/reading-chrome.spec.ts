// The chrome around a book: the reading bar moves the frameless window as a
// title bar would, and focus mode leaves the text alone on screen.
import type { Page } from '@playwright/test';
import { addDesktopChromeStyle, expect, installDesktopChrome, openApp, test } from './fixtures';

function tale(): Buffer {
  const parts: string[] = [];
  for (let i = 0; i < 1500; i++)
    parts.push(`Sentence ${i} follows the river past the mill.${i % 5 === 4 ? '\n\n' : ' '}`);
  return Buffer.from(parts.join(''), 'utf8');
}

async function openTale(page: Page): Promise<void> {
  await page
    .locator('input[data-import-input]')
    .first()
    .setInputFiles([{ name: 'river-tale.txt', mimeType: 'text/plain', buffer: tale() }]);
  await expect(page.locator('.kavra-import-status')).toHaveText('1 book imported.', { timeout: 60_000 });
  await page
    .getByRole('region', { name: 'All books' })
    .first()
    .getByRole('button', { name: 'Open book river-tale' })
    .click();
  await expect(page.locator('.kavra-reading-text')).toContainText('Sentence 0');
}

/** A point of `selector` where a press lands on the element itself or on something that is not a control. */
async function emptySpot(page: Page, selector: string): Promise<{ x: number; y: number }> {
  const spot = await page.evaluate((selector) => {
    const region = document.querySelector(selector)!;
    const box = region.getBoundingClientRect();
    const y = box.top + box.height / 2;
    for (let x = box.right - 4; x > box.left; x -= 4) {
      const hit = document.elementFromPoint(x, y);
      if (hit && region.contains(hit) && !hit.closest('button,a,input,select,label,textarea,[role=tablist]'))
        return { x, y };
    }
    return null;
  }, selector);
  expect(spot, `${selector} has empty space to press`).not.toBeNull();
  return spot!;
}

async function press(page: Page, point: { x: number; y: number }): Promise<void> {
  await page.mouse.move(point.x, point.y);
  await page.mouse.down();
  await page.mouse.up();
}

test('the empty part of the reading bar moves the window; its controls keep their presses', async ({
  page,
}) => {
  const host = await installDesktopChrome(page);
  await openApp(page);
  await addDesktopChromeStyle(page);
  await openTale(page);
  await expect.poll(() => host.calls()).toEqual(['state']);

  await press(page, await emptySpot(page, '.kavra-reader-bar'));
  await expect.poll(() => host.calls()).toEqual(['state', 'drag']);

  // A control in the bar does its own work and moves nothing.
  const appearance = page.getByRole('button', { name: 'Reading appearance' });
  const box = (await appearance.boundingBox())!;
  await press(page, { x: box.x + box.width / 2, y: box.y + box.height / 2 });
  await expect(appearance).toHaveAttribute('aria-pressed', 'true');
  const bookmark = page.locator('.kavra-reader-bar').getByRole('button', { name: 'Bookmark book' });
  const mark = (await bookmark.boundingBox())!;
  await press(page, { x: mark.x + mark.width / 2, y: mark.y + mark.height / 2 });
  await expect(
    page.locator('.kavra-reader-bar').getByRole('button', { name: 'Remove bookmark' }),
  ).toBeVisible();

  // The tab strip above it still moves the window too: both are regions at once.
  await press(page, await emptySpot(page, '.kavra-tab-strip'));
  await expect.poll(() => host.calls()).toEqual(['state', 'drag', 'drag']);

  // The close mark of a tab closes it and moves nothing.
  await page.locator('.kavra-tab').filter({ hasText: 'river-tale' }).locator('.kavra-tab-close').click();
  await expect(page.getByRole('tab', { name: 'river-tale' })).toHaveCount(0);
  expect(await host.calls()).toEqual(['state', 'drag', 'drag']);
});

test('focus mode hides the tab strip, the reading bar, the rail and the sidebar, and leaving brings them back', async ({
  page,
}) => {
  await openApp(page);
  await openTale(page);
  const chrome = [
    page.locator('.kavra-tab-strip'),
    page.locator('.kavra-reader-bar'),
    page.getByRole('navigation', { name: 'Workspace tools' }),
    page.locator('.kavra-library-tree'),
    page.locator('.kavra-reader-footer'),
  ];
  for (const part of chrome) await expect(part).toBeVisible();

  await page.getByRole('button', { name: 'Focus reading' }).click();
  for (const part of chrome) await expect(part).toBeHidden();
  // Nothing is left above the text: it starts at the top of the window.
  const top = await page.locator('.kavra-reading-surface').evaluate((el) => el.getBoundingClientRect().top);
  expect(top).toBeLessThanOrEqual(2);
  await expect(page.locator('.kavra-reading-text')).toContainText('Sentence 0');

  await page.keyboard.press('Escape');
  for (const part of chrome) await expect(part).toBeVisible();
  await expect(page.getByRole('button', { name: 'Focus reading' })).toBeVisible();

  // The "Exit focus" button leaves it as well.
  await page.getByRole('button', { name: 'Focus reading' }).click();
  await expect(page.locator('.kavra-tab-strip')).toBeHidden();
  await page.getByRole('button', { name: 'Exit focus' }).click();
  for (const part of chrome) await expect(part).toBeVisible();
});
