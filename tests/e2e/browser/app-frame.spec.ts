import { readFileSync } from 'node:fs';
import { APP_ORIGIN, expect, loopbackOrigin, openApp, test } from './fixtures';

const csp = readFileSync(new URL('../../../config/csp.txt', import.meta.url), 'utf8').trim();

test('the interface starts on the application origin under its policy', async ({ page }) => {
  const response = await page.goto(`${APP_ORIGIN}/`);
  expect(response?.headers()['content-security-policy']).toBe(csp);
  await openApp(page);
  await expect(page).toHaveTitle('Quib Read');
  await expect(page.locator('#app').getByRole('heading', { name: 'All books' }).first()).toBeVisible();
  // A secure context is what IndexedDB, Web Crypto and Web Locks need.
  expect(await page.evaluate(() => window.isSecureContext)).toBe(true);
});

test('the server answers like the host: typed files, the policy on pages, no fallback', async ({
  request,
}) => {
  const base = loopbackOrigin();
  const index = await request.get(`${base}/index.html`);
  expect(index.headers()['content-type']).toBe('text/html; charset=utf-8');
  expect(index.headers()['content-security-policy']).toBe(csp);
  const script = (await index.text()).match(/src="(\/assets\/[^"]+\.js)"/)?.[1];
  expect(script).toBeDefined();
  const asset = await request.get(`${base}${script}`);
  expect(asset.headers()['content-type']).toBe('text/javascript; charset=utf-8');
  expect(asset.headers()['content-security-policy']).toBeUndefined();
  for (const path of ['/library', '/assets/none.js', '/%2e%2e/package.json', '/..%2fpackage.json']) {
    expect((await request.get(`${base}${path}`)).status(), path).toBe(404);
  }
});

test('the error watch sees a refused inline style', async ({ page, consoleWatch }) => {
  await openApp(page);
  consoleWatch.allow(/style-src/);
  await page.evaluate(() => {
    const style = document.createElement('style');
    style.textContent = 'body { color: red; }';
    document.head.append(style);
  });
  await expect
    .poll(() => consoleWatch.errors.filter((e) => e.includes('style-src')).length)
    .toBeGreaterThan(0);
});
