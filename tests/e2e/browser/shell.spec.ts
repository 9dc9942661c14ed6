import type { Page } from '@playwright/test';
import { addDesktopChromeStyle, expect, installDesktopChrome, openApp, test } from './fixtures';

const rail = (page: Page) => page.getByRole('navigation', { name: 'Workspace tools' });
const themeTool = (page: Page) => rail(page).getByRole('button', { name: 'Switch colour theme' });

async function openWorkspace(page: Page) {
  await openApp(page);
  await expect(rail(page).getByRole('button', { name: 'Settings' })).toBeVisible();
}

test('the workspace frame renders under the policy with its own fonts and tokens', async ({
  page,
}, testInfo) => {
  await openWorkspace(page);
  await expect(page.locator('.kavra-app-frame[data-product="read"]')).toBeVisible();
  expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
  await page.evaluate(() => document.fonts.ready);
  expect(await page.evaluate(() => document.fonts.check('14px "Inter Variable"'))).toBe(true);
  const fontRequests = await page.evaluate(() =>
    performance
      .getEntriesByType('resource')
      .map((entry) => new URL(entry.name).pathname)
      .filter((path) => path.endsWith('.woff2')),
  );
  expect(fontRequests.length).toBeGreaterThan(0);
  for (const path of fontRequests) expect(path).toMatch(/^\/fonts\//);
  // A hit target of at least 32 px for every rail tool.
  for (const tool of await rail(page).getByRole('button').all()) {
    const box = (await tool.boundingBox())!;
    expect(Math.min(box.width, box.height)).toBeGreaterThanOrEqual(32);
  }
  await page.screenshot({ path: testInfo.outputPath('frame-light.png') });
  await themeTool(page).click();
  await rail(page).getByRole('button', { name: 'Settings' }).click();
  await page.mouse.move(600, 400);
  await page.screenshot({ path: testInfo.outputPath('settings-dark.png') });
});

test('the theme tool switches data-theme, tells what it does next, and the choice is kept in the vault', async ({
  page,
}) => {
  await openWorkspace(page);
  await expect(themeTool(page)).toHaveAttribute('aria-pressed', 'false');
  await expect(themeTool(page)).toHaveAttribute('data-tooltip', 'Use dark theme');
  await themeTool(page).click();
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  await expect(themeTool(page)).toHaveAttribute('aria-pressed', 'true');
  await expect(themeTool(page)).toHaveAttribute('data-tooltip', 'Use light theme');
  const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  expect(background).toBe('rgb(27, 26, 24)');

  await page.reload();
  await expect(rail(page).getByRole('button', { name: 'Settings' })).toBeVisible();
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
});

test('a rail tooltip appears on hover with the tool’s hint', async ({ page }) => {
  await openWorkspace(page);
  await themeTool(page).hover();
  const tooltip = page.getByRole('tooltip');
  await expect(tooltip).toBeVisible();
  await expect(tooltip).toHaveText('Use dark theme');
  await page.mouse.move(600, 400);
  await expect(tooltip).toBeHidden();
});

test('the settings page takes focus, switches the theme, and Back, Escape or the title bar return', async ({
  page,
}) => {
  await installDesktopChrome(page);
  await openWorkspace(page);
  await addDesktopChromeStyle(page);
  const titleBack = page.locator('[data-kavra-titlebar]').getByRole('button', { name: 'Back', exact: true });
  await expect(titleBack).toBeDisabled();

  const openSettings = async () => {
    await rail(page).getByRole('button', { name: 'Settings' }).click();
    await expect(page.getByRole('heading', { name: 'Settings', level: 1 })).toBeFocused();
  };

  await openSettings();
  await expect(page.getByText('Preferences and backups for this vault.')).toBeVisible();
  await page.getByLabel('Colour theme', { exact: true }).selectOption('dark');
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  // Native drop-downs, scroll bars and file buttons are drawn by the engine in the page's scheme.
  expect(
    await page.evaluate(() =>
      [
        document.documentElement,
        [...document.querySelectorAll('select')].find((select) => select.getClientRects().length > 0)!,
      ].map((e) => getComputedStyle(e).colorScheme),
    ),
  ).toEqual(['dark', 'dark']);
  await page.getByRole('button', { name: 'Back to Read' }).click();
  await expect(page.getByRole('heading', { name: 'Settings', level: 1 })).toBeHidden();

  await openSettings();
  await page.keyboard.press('Escape');
  await expect(page.getByRole('heading', { name: 'Settings', level: 1 })).toBeHidden();

  await openSettings();
  await expect(titleBack).toBeEnabled();
  await titleBack.click();
  await expect(page.getByRole('heading', { name: 'Settings', level: 1 })).toBeHidden();
  await expect(titleBack).toBeDisabled();
});

test('in a plain browser tab the rail offers Back; under the desktop title bar only the title bar does', async ({
  page,
}) => {
  await openWorkspace(page);
  const railBack = rail(page).getByRole('button', { name: 'Back', exact: true });
  await expect(railBack).toBeDisabled();
  await rail(page).getByRole('button', { name: 'Settings' }).click();
  await expect(railBack).toBeEnabled();
  await railBack.click();
  await expect(page.getByRole('heading', { name: 'Settings', level: 1 })).toBeHidden();

  await installDesktopChrome(page);
  await page.reload();
  await expect(rail(page).getByRole('button', { name: 'Settings' })).toBeVisible();
  await addDesktopChromeStyle(page);
  await expect(railBack).toBeHidden();
});
