// The two engines every benchmark prints figures for: Debian's Chromium and
// WebKitGTK, the desktop product's engine (its figures are the product's).
// Two ways in, both on the browser suites' own set-up:
//  - runPlaywrightBench: a *.bench.ts file run by Playwright once per engine,
//    through a config built on the browser scenarios' (QUIB_E2E_ENGINE picks
//    the engine; WebKitGTK is MiniBrowser under WebKitWebDriver);
//  - openBenchPage: one benchmark page served on loopback, opened in either
//    engine, for runners that call into a page of their own and read the
//    engine's processes.
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { registerHooks } from 'node:module';
import { resolve } from 'node:path';

// The suites' TypeScript names its siblings with ".js" (bundler resolution);
// Node runs the ".ts" file of that name.
registerHooks({
  resolve(specifier, context, next) {
    if ((specifier.startsWith('./') || specifier.startsWith('../')) && specifier.endsWith('.js')) {
      try {
        return next(specifier, context);
      } catch {
        return next(`${specifier.slice(0, -3)}.ts`, context);
      }
    }
    return next(specifier, context);
  },
});

const root = new URL('..', import.meta.url).pathname;

export const ENGINES = ['chromium', 'webkitgtk'];
export const engineLabel = (engine) => (engine === 'webkitgtk' ? 'WebKitGTK' : 'Chromium');

/**
 * Runs a Playwright benchmark config in each engine in turn (never both at
 * once: two browsers would share the machine's two cores). Returns how many
 * runs failed.
 */
export function runPlaywrightBench(config, { args = [], engines = ENGINES } = {}) {
  let failed = 0;
  for (const engine of engines) {
    const result = spawnSync(
      resolve(root, 'node_modules/.bin/playwright'),
      ['test', '-c', resolve(root, config), '--reporter=line', ...args],
      { cwd: root, stdio: 'inherit', env: { ...process.env, QUIB_E2E_ENGINE: engine } },
    );
    if (result.status !== 0) failed += 1;
  }
  return failed;
}

/** Descendants of `pid`, depth first. */
function descendants(pid) {
  const children = new Map();
  for (const name of readdirProc()) {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch {
      // the process ended while we looked
    }
  }
  const out = [];
  const walk = (p) => {
    for (const child of children.get(p) ?? []) {
      out.push(child);
      walk(child);
    }
  };
  walk(pid);
  return out;
}

function readdirProc() {
  return readdirSync('/proc').filter((name) => /^\d+$/.test(name));
}

function comm(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

/** Resident memory now and its high-water mark, in bytes; zero once the process is gone. */
export function memoryOf(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/status`, 'utf8');
    const kib = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0) * 1024;
    return { rss: kib('VmRSS'), peak: kib('VmHWM') };
  } catch {
    return { rss: 0, peak: 0 };
  }
}

/** Sets the processes' high-water marks back to what they hold now. */
export function resetPeaks(pids) {
  for (const pid of pids) {
    try {
      writeFileSync(`/proc/${pid}/clear_refs`, '5');
    } catch {
      // gone, or not ours to reset
    }
  }
}

/**
 * Opens `url` (a page on a loopback server) in `engine`. The handle's
 * `evaluate(fn, arg)` runs `fn(arg)` in the page and waits for its promise;
 * `contentPids()` lists the processes that run the page's script and layout
 * (Chromium's renderers, WebKitGTK's web process); `cdp` and `browser` exist
 * in Chromium only.
 */
export async function openBenchPage(engine, url, { viewport = { width: 1100, height: 760 } } = {}) {
  if (engine === 'webkitgtk') return openWebKitPage(url, viewport);
  const { chromium } = await import('playwright-core');
  const { chromiumArgs, chromiumPath } = await import('../tests/e2e/chromium.ts');
  const browser = await chromium.launch({ executablePath: chromiumPath, args: [...chromiumArgs] });
  try {
    const page = await browser.newPage({ viewport });
    page.on('console', (message) => {
      if (message.type() === 'error') console.error(`page: ${message.text()}`);
    });
    page.on('pageerror', (error) => console.error(`page: ${error.message}`));
    const cdp = await page.context().newCDPSession(page);
    await page.goto(url);
    const browserCdp = await browser.newBrowserCDPSession();
    return {
      engine,
      version: `Chromium ${browser.version()}`,
      browser,
      page,
      cdp,
      evaluate: (fn, arg) => page.evaluate(fn, arg),
      contentPids: async () => {
        const { processInfo } = await browserCdp.send('SystemInfo.getProcessInfo');
        return processInfo.filter((info) => info.type === 'renderer').map((info) => info.id);
      },
      close: () => browser.close(),
    };
  } catch (error) {
    await browser.close();
    throw error;
  }
}

async function openWebKitPage(url, viewport) {
  const { startWebKitDriver, webkitCapabilities } = await import('../tests/e2e/webkitgtk.ts');
  const { default: WebDriver } = await import('webdriver');
  const driver = await startWebKitDriver();
  try {
    const client = await WebDriver.newSession({
      hostname: '127.0.0.1',
      port: driver.port,
      path: '/',
      logLevel: 'warn',
      connectionRetryCount: 0,
      connectionRetryTimeout: 60_000,
      capabilities: webkitCapabilities(),
    });
    // One call may convert a whole book several times over on a busy machine.
    await client.setTimeouts(undefined, 60_000, 15 * 60_000);
    const inner = await client.executeScript('return [innerWidth, innerHeight];', []);
    const outer = await client.getWindowRect();
    await client.setWindowRect(
      null,
      null,
      outer.width + viewport.width - inner[0],
      outer.height + viewport.height - inner[1],
    );
    await client.navigateTo(url);
    const userAgent = await client.executeScript('return navigator.userAgent;', []);
    const version = /AppleWebKit\/([\d.]+)/.exec(userAgent)?.[1];
    return {
      engine: 'webkitgtk',
      version: `WebKitGTK MiniBrowser (AppleWebKit ${version ?? 'unknown'})`,
      evaluate: async (fn, arg) => {
        // A rejection comes back as the page's own message, as in Chromium.
        const outcome = await client.executeScript(
          `return Promise.resolve((${fn})(arguments[0])).then(
             (value) => ({ value }),
             (error) => ({ error: String((error && error.stack) || error) }));`,
          [arg ?? null],
        );
        if (outcome && 'error' in outcome) throw new Error(outcome.error);
        return outcome?.value;
      },
      contentPids: async () =>
        descendants(process.pid).filter((pid) => comm(pid).startsWith('WebKitWebProc')),
      close: async () => {
        await Promise.race([
          client.deleteSession().catch(() => undefined),
          new Promise((done) => setTimeout(done, 10_000)),
        ]);
        await driver.stop();
      },
    };
  } catch (error) {
    await driver.stop();
    throw new Error(`${error instanceof Error ? error.message : String(error)}\n${driver.log()}`);
  }
}

/** Waits until the page's status line reads "ready" (the benchmark pages' convention). */
export async function waitReady(handle, timeoutMs = 120_000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const ready = await handle.evaluate(() => document.getElementById('status')?.textContent === 'ready');
    if (ready) return;
    if (Date.now() > until) throw new Error('the benchmark page did not get ready');
    await new Promise((done) => setTimeout(done, 200));
  }
}

/** The engines a runner's `--engine=NAME` asks for: both when it is absent. */
export function enginesAsked(argv = process.argv) {
  const asked = argv.find((a) => a.startsWith('--engine='))?.slice('--engine='.length);
  if (asked && !ENGINES.includes(asked)) throw new Error(`--engine is one of ${ENGINES.join(', ')}`);
  return asked ? [asked] : ENGINES;
}

/**
 * Opens the page at `url` in each engine in turn, waits for it to be ready
 * and runs `measure(handle)`; a blank line parts the engines' figures.
 */
export async function inEachEngine(engines, url, measure) {
  for (const engine of engines) {
    if (engine !== engines[0]) console.log('');
    const handle = await openBenchPage(engine, url);
    try {
      await waitReady(handle);
      await measure(handle);
    } finally {
      await handle.close();
    }
  }
}
