import {
  addDesktopChromeStyle,
  engine,
  expect,
  installDesktopChrome,
  loopbackOrigin,
  openApp,
  test,
} from './fixtures';

test.describe('desktop title bar', () => {
  test('mounts on the application origin and asks the host for each window action', async ({ page }) => {
    const host = await installDesktopChrome(page);
    await openApp(page);
    await addDesktopChromeStyle(page);
    const bar = page.getByRole('banner', { name: 'Quib Read window' });
    await expect(bar).toBeVisible();
    await expect(page.locator('html')).toHaveAttribute('data-kavra-desktop', '');
    await expect(page.locator('html')).toHaveAttribute('data-kavra-maximized', 'false');
    await expect(bar.getByRole('button', { name: 'Back' })).toBeDisabled();
    await expect(bar.getByRole('button', { name: 'Forward' })).toBeDisabled();

    const box = await bar.boundingBox();
    expect(box).toMatchObject({ x: 0, y: 0, width: 1100, height: 36 });
    // The application frame takes the rest of the window.
    const frame = await page.locator('#app').boundingBox();
    expect(frame).toMatchObject({ y: 36, height: 760 - 36 });

    await bar.getByRole('button', { name: 'Minimize window' }).click();
    await bar.getByRole('button', { name: 'Maximize window' }).click();
    await expect(bar.getByRole('button', { name: 'Restore window' })).toBeVisible();
    await expect(page.locator('html')).toHaveAttribute('data-kavra-maximized', 'true');
    await expect(page.locator('.kavra-window-resize-north')).toBeHidden();
    await bar.getByRole('button', { name: 'Restore window' }).click();
    await expect(page.locator('.kavra-window-resize-north')).toBeAttached();
    await page.locator('[data-kavra-drag]').dblclick();
    await bar.getByRole('button', { name: 'Restore window' }).click();
    await expect(page.locator('html')).toHaveAttribute('data-kavra-maximized', 'false');
    await page.mouse.move(1100 - 2, 380);
    await page.mouse.down();
    await page.mouse.up();
    await page.mouse.move(2, 760 - 2);
    await page.mouse.down();
    await page.mouse.up();

    await expect
      .poll(() => host.calls())
      .toEqual([
        'state',
        'minimize',
        'toggle-maximize',
        'toggle-maximize',
        'drag',
        'toggle-maximize',
        'toggle-maximize',
        'resize-east',
        'resize-south-west',
      ]);
  });

  test('Close asks the interface to close instead of calling the host', async ({ page }) => {
    await installDesktopChrome(page);
    // Registered before the interface's own handler, which may go on to save
    // and then ask the host to close: what matters is who asked first.
    await page.addInitScript(() => {
      window.addEventListener('kavra-close-request', () => {
        const calls = (window as { __KAVRA_TEST_HOST_CALLS__?: string[] }).__KAVRA_TEST_HOST_CALLS__ ?? [];
        document.documentElement.dataset.hostCallsAtClose = calls.join(' ');
      });
    });
    await openApp(page);
    await expect(page.locator('html')).toHaveAttribute('data-kavra-maximized', 'false');
    await page.getByRole('button', { name: 'Close window' }).click();
    await expect(page.locator('html')).toHaveAttribute('data-host-calls-at-close', 'state');
  });

  test('keyboard users reach every window button', async ({ page }) => {
    await installDesktopChrome(page);
    await openApp(page);
    await addDesktopChromeStyle(page);
    await page.keyboard.press('Tab');
    await expect(page.getByRole('button', { name: 'Minimize window' })).toBeFocused();
    await page.keyboard.press('Tab');
    await expect(page.getByRole('button', { name: 'Maximize window' })).toBeFocused();
    await page.keyboard.press('Tab');
    await expect(page.getByRole('button', { name: 'Close window' })).toBeFocused();
    const outline = await page
      .getByRole('button', { name: 'Close window' })
      .evaluate((button) => getComputedStyle(button).outlineStyle);
    expect(outline).toBe('solid');
  });

  test('a page that is not on the application origin gets no title bar', async ({ page }) => {
    const host = await installDesktopChrome(page);
    await page.goto(`${loopbackOrigin()}/index.html`);
    await expect(page.locator('#app > *').first()).toBeAttached();
    await expect(page.locator('[data-kavra-titlebar]')).toHaveCount(0);
    expect(await page.evaluate(() => '__KAVRA_TITLEBAR__' in window)).toBe(false);
    expect(await page.evaluate(() => document.documentElement.hasAttribute('data-kavra-desktop'))).toBe(
      false,
    );
    expect(await host.calls()).toEqual([]);
  });

  test('looks calm in light and dark', async ({ page }, testInfo) => {
    test.skip(
      engine === 'webkitgtk',
      'WebDriver cannot emulate the colour scheme media feature in WebKitGTK',
    );
    await installDesktopChrome(page);
    for (const scheme of ['light', 'dark'] as const) {
      await page.emulateMedia({ colorScheme: scheme });
      await openApp(page);
      await addDesktopChromeStyle(page);
      // The interface chooses its theme on the root; the title bar follows it.
      await page.evaluate((theme) => (document.documentElement.dataset.theme = theme), scheme);
      const bar = page.locator('[data-kavra-titlebar]');
      const background = await bar.evaluate((b) => getComputedStyle(b).backgroundColor);
      const pageBackground = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      expect(background).toBe(pageBackground);
      await bar.getByRole('button', { name: 'Close window' }).hover();
      await page.waitForTimeout(200);
      await bar.screenshot({ path: testInfo.outputPath(`titlebar-${scheme}.png`), animations: 'disabled' });
      const closeHover = await bar
        .getByRole('button', { name: 'Close window' })
        .evaluate((b) => getComputedStyle(b).backgroundColor);
      expect(closeHover).not.toBe('rgba(0, 0, 0, 0)');
      expect(closeHover).not.toBe(background);
    }
    await page.screenshot({ path: testInfo.outputPath('window-dark.png') });
  });

  test('in a note workspace it lays only the window buttons over the tab strip', async ({
    page,
  }, testInfo) => {
    const host = await installDesktopChrome(page);
    await openApp(page);
    await addDesktopChromeStyle(page);
    await page.evaluate(() => document.documentElement.setAttribute('data-kavra-note-workspace', ''));
    const bar = page.locator('[data-kavra-titlebar]');
    await expect(bar.getByRole('navigation')).toBeHidden();
    await expect(page.locator('[data-kavra-drag]')).toBeHidden();
    expect(await bar.evaluate((b) => getComputedStyle(b).backgroundColor)).toBe('rgba(0, 0, 0, 0)');
    // The application frame takes the whole window; presses on the strip go through to it.
    expect(await page.locator('#app').boundingBox()).toMatchObject({ y: 0, height: 760 });
    const under = await page.evaluate(() =>
      document.elementFromPoint(300, 18)?.closest('[data-kavra-titlebar]'),
    );
    expect(under).toBeNull();
    const close = await bar.getByRole('button', { name: 'Close window' }).boundingBox();
    expect(close).toMatchObject({ x: 1100 - 40, y: 0, width: 40 });
    await bar.getByRole('button', { name: 'Minimize window' }).click();
    await expect.poll(() => host.calls()).toEqual(['state', 'minimize']);
    await page.screenshot({
      path: testInfo.outputPath('note-workspace.png'),
      clip: { x: 0, y: 0, width: 1100, height: 60 },
    });
  });
});
