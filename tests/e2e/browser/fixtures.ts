import { existsSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test as base, expect as playwrightExpect, type Page } from '@playwright/test';
import { expect as webkitExpect } from './webkitgtk/expect';
import { webkitTest, workerServer } from './webkitgtk/fixtures';

/**
 * The engine of this run: `chromium` through Playwright, or `webkitgtk`
 * (the desktop product's engine) through WebKitWebDriver. The Playwright
 * config chooses it from QUIB_E2E_ENGINE.
 */
export const engine: 'chromium' | 'webkitgtk' =
  process.env.QUIB_E2E_ENGINE === 'webkitgtk' ? 'webkitgtk' : 'chromium';

const repo = fileURLToPath(new URL('../../..', import.meta.url));

/** The HTTP form of the application origin, as the interface sees it. */
export const APP_ORIGIN = 'http://kavra.localhost';

/** The same server reached by address: a page that is not on the application origin. */
export function loopbackOrigin(): string {
  if (engine === 'webkitgtk') {
    if (!workerServer) throw new Error('The WebKitGTK test server has not started.');
    return workerServer.origin;
  }
  const port = process.env.QUIB_E2E_PORT;
  if (!port) throw new Error('QUIB_E2E_PORT is not set; run the suite through playwright.config.ts.');
  return `http://127.0.0.1:${port}`;
}

export interface ConsoleWatch {
  /** Everything the page reported as an error so far (console, uncaught, CSP). */
  readonly errors: readonly string[];
  /** Lets a test that provokes an error on purpose say which ones are expected. */
  allow(pattern: RegExp): void;
}

// Reports violations of the content security policy as console errors, so the
// one console watch below catches them along with everything else. Chromium
// prints most refusals itself; the event also covers those it does not.
const CSP_REPORTER = `document.addEventListener('securitypolicyviolation', (event) => {
  console.error('CSP violation: ' + event.violatedDirective + ' blocked ' + (event.blockedURI || 'inline'));
});`;

const chromiumTest = base.extend<{ consoleWatch: ConsoleWatch }>({
  // Every test fails on a console error, an uncaught exception or a CSP
  // violation in any page of its context, unless the test allowed it.
  consoleWatch: [
    async ({ context }, use) => {
      const errors: string[] = [];
      const allowed: RegExp[] = [];
      await context.addInitScript({ content: CSP_REPORTER });
      const watchPage = (page: Page) => {
        page.on('console', (message) => {
          // Chromium's own line for a failed load does not say what failed;
          // the response listener below reports it with its address.
          if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) {
            errors.push(`console: ${message.text()}`);
          }
        });
        page.on('response', (response) => {
          if (response.status() >= 400) errors.push(`HTTP ${response.status()}: ${response.url()}`);
        });
        page.on('requestfailed', (request) => {
          // Aborts are loads cut short by navigation or already reported above.
          if (request.failure()?.errorText === 'net::ERR_ABORTED') return;
          errors.push(`failed: ${request.url()} (${request.failure()?.errorText ?? 'unknown'})`);
        });
        page.on('pageerror', (error) => errors.push(`uncaught: ${error.message}`));
      };
      context.pages().forEach(watchPage);
      context.on('page', watchPage);
      await use({
        get errors() {
          return errors;
        },
        allow: (pattern) => allowed.push(pattern),
      });
      const unexpected = errors.filter((text) => !allowed.some((pattern) => pattern.test(text)));
      expect(unexpected, 'errors reported by the page').toEqual([]);
    },
    { auto: true },
  ],
});

// Both runs offer the same fixtures (page, context, request, consoleWatch) with
// Playwright's types; the WebKitGTK pages carry out the part of the API the
// scenarios use.
export const test = (engine === 'webkitgtk' ? webkitTest : chromiumTest) as typeof chromiumTest;
export const expect = engine === 'webkitgtk' ? webkitExpect : playwrightExpect;

/** Opens the interface on the application origin and waits for its first render. */
export async function openApp(page: Page, search = ''): Promise<void> {
  await page.goto(`${APP_ORIGIN}/${search}`);
  await expect(page.locator('#app > *').first()).toBeAttached();
}

export interface DesktopHost {
  /** The actions the page asked the fake host for, in order. */
  calls(): Promise<string[]>;
}

/**
 * Gives the pages of this test the desktop chrome as the host would: the fake
 * host bridge and the title bar script at document start, and the title bar's
 * style sheet served from the application origin (the policy refuses inline
 * style elements, so it is linked like any other style sheet).
 */
export async function installDesktopChrome(page: Page): Promise<DesktopHost> {
  await page.addInitScript(() => {
    const calls: string[] = [];
    let maximized = false;
    Object.defineProperty(window, '__KAVRA_TEST_HOST_CALLS__', { value: calls });
    Object.defineProperty(window, '__KAVRA_HOST__', {
      value: Object.freeze({
        invoke: async (command: string, args: { action?: string }) => {
          if (command !== 'kavra_window') throw 'Unknown command';
          const action = String(args?.action);
          calls.push(action);
          if (action === 'toggle-maximize') maximized = !maximized;
          return { maximized };
        },
      }),
    });
  });
  const script = readFileSync(join(repo, 'src/chrome/titlebar.js'), 'utf8');
  await page.addInitScript({ content: `${script}\nkavraBootTitlebar(${JSON.stringify('Quib Read')});` });
  const css = readFileSync(join(repo, 'src/chrome/titlebar.css'), 'utf8');
  await page.route('**/__desktop-chrome__/titlebar.css', (route) =>
    route.fulfill({ status: 200, contentType: 'text/css; charset=utf-8', body: css }),
  );
  return {
    calls: () =>
      page.evaluate(() => [
        ...((window as { __KAVRA_TEST_HOST_CALLS__?: string[] }).__KAVRA_TEST_HOST_CALLS__ ?? []),
      ]),
  };
}

/** Adds the title bar's style sheet to the current page, as the host's user style sheet would. */
export async function addDesktopChromeStyle(page: Page): Promise<void> {
  await page.addStyleTag({ url: `${APP_ORIGIN}/__desktop-chrome__/titlebar.css` });
}

export interface CorpusEntry {
  path: string;
  format: string;
  expected: string;
  detail: string;
  /** Absolute path of the sample file. */
  file: string;
}

/** The folder of public sample books (../shared/corpus from the project root, or QUIB_CORPUS). */
export function corpusDir(): string {
  return resolve(repo, process.env.QUIB_CORPUS ?? '../shared/corpus');
}

/**
 * The corpus manifest's rows, optionally only those matching `filter`. Skips
 * the calling test with a message when the corpus is not on this machine.
 */
export function corpus(filter: (entry: CorpusEntry) => boolean = () => true): CorpusEntry[] {
  const dir = corpusDir();
  const manifest = join(dir, 'MANIFEST.tsv');
  test.skip(
    !existsSync(manifest),
    `The sample book corpus is not at ${dir}; fetch it there to run this test.`,
  );
  const [header, ...rows] = readFileSync(manifest, 'utf8').split('\n').filter(Boolean);
  const columns = (header ?? '').split('\t');
  const at = (cells: string[], name: string) => cells[columns.indexOf(name)] ?? '';
  return rows
    .map((row) => row.split('\t'))
    .map((cells) => ({
      path: at(cells, 'path'),
      format: at(cells, 'format'),
      expected: at(cells, 'expected'),
      detail: at(cells, 'detail'),
      file: join(dir, at(cells, 'path')),
    }))
    .filter(filter);
}

/** The stored vault as it stands in the page's IndexedDB, to see a save land. */
export async function storedVault(page: Page): Promise<string> {
  return page.evaluate(
    () =>
      new Promise<string>((resolve, reject) => {
        const open = indexedDB.open('kavra-read-v1', 1);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const get = db.transaction('vault').objectStore('vault').get('current');
          get.onsuccess = () => {
            db.close();
            const value = get.result as unknown;
            resolve(typeof value === 'string' ? value : JSON.stringify(value ?? null));
          };
          get.onerror = () => reject(get.error);
        };
      }),
  );
}

/** The stored vault once no write has landed for a second: a base to see the next save against. */
export async function settledVault(page: Page): Promise<string> {
  let last = await storedVault(page);
  for (;;) {
    await page.waitForTimeout(1_000);
    const now = await storedVault(page);
    if (now === last) return now;
    last = now;
  }
}

/**
 * The labels (matches of `label`, e.g. "Sentence 12") whose words sit wholly
 * inside the reading area on show, in reading order: within the page's
 * columns, and within the part of the page the surface shows.
 */
export async function sentencesOnShow(page: Page, label = 'Sentence \\d+'): Promise<string[]> {
  return page.evaluate((source) => {
    const pager = document.querySelector('.kavra-reading-pager')!.getBoundingClientRect();
    const surface = document.querySelector('.kavra-reading-surface')!.getBoundingClientRect();
    const top = Math.max(pager.top, surface.top);
    const bottom = Math.min(pager.bottom, surface.bottom);
    const walker = document.createTreeWalker(
      document.querySelector('.kavra-reading-text')!,
      NodeFilter.SHOW_TEXT,
    );
    const range = document.createRange();
    const shown: string[] = [];
    for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
      const match = new RegExp(source, 'g');
      for (let m = match.exec(node.data); m; m = match.exec(node.data)) {
        range.setStart(node, m.index);
        range.setEnd(node, m.index + m[0].length);
        const rect = range.getBoundingClientRect();
        if (
          rect.width > 0 &&
          rect.left >= pager.left &&
          rect.right <= pager.right &&
          rect.top >= top &&
          rect.bottom <= bottom
        )
          shown.push(m[0]);
      }
    }
    return shown;
  }, label);
}

/** Sets files on the library's import input once the workspace is ready for them. */
export async function importBooks(page: Page, files: Parameters<Page['setInputFiles']>[1]): Promise<void> {
  await expect(
    page.getByRole('navigation', { name: 'Workspace tools' }).getByRole('button', { name: 'Settings' }),
  ).toBeVisible();
  await page.locator('input[data-import-input]').first().setInputFiles(files);
}
