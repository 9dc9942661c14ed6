import type { Page } from '@playwright/test';
import { APP_ORIGIN, expect, loopbackOrigin, openApp, test } from './fixtures';

// The failed loads and the import error as each engine words them.
const ABORTED = /failed: .*\/assets\/.*\.js(\?retry=\d+)? \((net::ERR_FAILED|aborted by the test)\)/;
const IMPORT_FAILED = /Failed to fetch dynamically imported module|Importing a module script failed/;

const rail = (page: Page) => page.getByRole('navigation', { name: 'Workspace tools' });
const MISSING = /Part of Quib Read could not be loaded\. The window reloads by itself/;

/** The entry script named by the page, which every start needs and this test leaves alone. */
async function entryScript(page: Page): Promise<string> {
  const html = await (await page.request.get(`${loopbackOrigin()}/index.html`)).text();
  const src = html.match(/<script type="module"[^>]*src="([^"]+)"/)?.[1];
  if (!src) throw new Error('index.html names no entry script');
  return new URL(src, APP_ORIGIN).pathname;
}

test('a workspace chunk that fails to load is loaded again in place, under a new address', async ({
  page,
  consoleWatch,
}) => {
  const entry = await entryScript(page);
  const loaded: string[] = [];
  let failed: string | null = null;
  await page.route('**/assets/*.js*', async (route) => {
    const request = route.request();
    const url = new URL(request.url());
    loaded.push(url.pathname + url.search);
    // Every load of the first chunk at its own address fails (its preload and
    // the import itself); the same code under another address is served.
    const path = url.pathname;
    if ((failed ?? path) === path && !url.search && path !== entry && request.resourceType() === 'script') {
      failed = path;
      await route.abort('failed');
      return;
    }
    await route.continue();
  });
  consoleWatch.allow(ABORTED);
  consoleWatch.allow(IMPORT_FAILED);

  await openApp(page);
  // The session starts without the workspace code: the window says so.
  await expect(page.getByRole('alert')).toHaveText(MISSING);
  expect(failed).not.toBeNull();
  await expect(rail(page)).toHaveCount(0);

  // At the next check the code comes, in this same page: nothing was reloaded.
  await expect(rail(page).getByRole('button', { name: 'Settings' })).toBeVisible({ timeout: 15_000 });
  await expect(page.getByText(MISSING)).toHaveCount(0);
  expect(loaded.filter((path) => path === entry)).toHaveLength(1);
  expect(loaded).toContain(`${failed}?retry=1`);
  // The workspace works: its own style sheet and views came with it.
  await rail(page).getByRole('button', { name: 'Settings' }).click();
  await expect(page.getByRole('switch', { name: 'Password protection' })).toBeVisible();
});

test('a chunk that keeps failing, in place and under new addresses, reloads the page once only, then says what to do', async ({
  page,
  consoleWatch,
}) => {
  const entry = await entryScript(page);
  let entryLoads = 0;
  await page.route('**/assets/*.js*', async (route) => {
    const path = new URL(route.request().url()).pathname;
    if (path === entry) entryLoads += 1;
    if (path !== entry && route.request().resourceType() === 'script') await route.abort('failed');
    else await route.continue();
  });
  consoleWatch.allow(ABORTED);
  consoleWatch.allow(IMPORT_FAILED);

  await openApp(page);
  await expect(page.getByRole('alert')).toHaveText(
    /could not be loaded, even after a reload\. Close this window/,
    {
      timeout: 30_000,
    },
  );
  expect(entryLoads).toBe(2);
  // Three more safety checks pass without another reload.
  await page.waitForTimeout(6_500);
  expect(entryLoads).toBe(2);
});

test('start-up fetches only the page, the entry script, the main style sheet and the workspace chunk until unlocked', async ({
  page,
}) => {
  const entry = await entryScript(page);
  const fetched: string[] = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.origin === APP_ORIGIN) fetched.push(url.pathname);
  });
  // Hold the workspace code back to see what the locked start needed alone.
  let release!: () => void;
  const held = new Promise<void>((resolve) => (release = resolve));
  await page.route('**/assets/*.js', async (route) => {
    const path = new URL(route.request().url()).pathname;
    if (path !== entry && route.request().resourceType() === 'script') await held;
    await route.continue();
  });
  await openApp(page);
  await expect(page.getByRole('status').filter({ hasText: 'Opening your library…' })).toBeVisible();
  // The held chunk's request may be reported a moment after the status shows.
  const chunkScripts = () =>
    fetched.filter((path) => path.startsWith('/assets/') && path.endsWith('.js') && path !== entry);
  await expect.poll(() => chunkScripts().length).toBe(1);
  const beforeWorkspace = fetched.filter((path) => path.startsWith('/assets/'));
  expect(chunkScripts()).toHaveLength(1);
  // The workspace chunk's own style sheet is asked for together with its script.
  const sheets = beforeWorkspace.filter((path) => path.endsWith('.css'));
  expect(sheets.filter((path) => !path.startsWith('/assets/unlocked-view-'))).toHaveLength(1);
  // The operation engine (its operation names) is not part of the first code.
  const entryText = await (await page.request.get(`${loopbackOrigin()}${entry}`)).text();
  expect(entryText).not.toContain('kavra.reader.update');
  release();
  await expect(rail(page).getByRole('button', { name: 'Settings' })).toBeVisible();
});
