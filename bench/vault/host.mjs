// node bench/vault/host.mjs — the vault benchmark page in the real quib-read
// host (WebKitGTK) under a private Xvfb. The page is not one of the app's
// assets, so a host is built for it here: the app's own build plus the
// benchmark page, packed into an executable of its own under build/bench-vault
// (the test build under build/test is never touched). Prints the same figures
// as the Chromium run.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { startHostEnvironment, waitFor } from '../../tests/e2e/host/harness.ts';
import { appWithBench, dist, peerProbe } from './app-build.mjs';
import { print, printBackup } from './print.mjs';

const root = new URL('../..', import.meta.url).pathname;
const SIZES = process.env.SIZES ? JSON.parse(process.env.SIZES) : [0, 8, 32];
const PARTS = (process.env.VAULT_BENCH_PARTS ?? 'save,backup').split(',');
const work = join(root, 'build/bench-vault');
const source = join(work, 'source');
const binaryDir = join(work, 'host');

for (const tool of ['cmake', 'ninja', 'Xvfb', 'openbox', 'wmctrl', 'WebKitWebDriver']) {
  try {
    execFileSync('sh', ['-c', `command -v ${tool}`], { stdio: 'ignore' });
  } catch {
    console.log(`WebKitGTK run skipped: ${tool} is missing (scripts/bootstrap.sh installs it).`);
    process.exit(0);
  }
}

await appWithBench();

// The host's build reads dist/ beside its sources: a tree of links to the
// real sources with this dist/ in place of the app's.
rmSync(source, { recursive: true, force: true });
mkdirSync(source, { recursive: true });
for (const name of readdirSync(root)) {
  if (['dist', 'build', 'node_modules', '.git', 'test-results'].includes(name)) continue;
  symlinkSync(join(root, name), join(source, name));
}
symlinkSync(dist, join(source, 'dist'));
const cmake = (args) => execFileSync('cmake', args, { stdio: ['ignore', 'ignore', 'inherit'] });
cmake([
  '-S',
  source,
  '-B',
  binaryDir,
  '-G',
  'Ninja',
  '-DCMAKE_BUILD_TYPE=RelWithDebInfo',
  '-DQUIB_AUTOMATION=ON',
]);
cmake(['--build', binaryDir, '--target', 'quib-read']);
const binary = join(binaryDir, 'quib-read');
if (!existsSync(binary)) throw new Error(`no executable at ${binary}`);

const env = await startHostEnvironment({ binary });
try {
  const app = await env.launch();
  const start = new URL(await app.client.getUrl());
  await app.client.navigateTo(new URL('/bench/vault/index.html', start).href);
  await waitFor(() => app.exec(`return document.getElementById('status')?.textContent === 'ready';`), {
    timeoutMs: 120_000,
    message: 'the benchmark page',
  });
  if (PARTS.includes('save')) await saveFigures(app);
  if (PARTS.includes('backup')) await backupFigures(app);
  await app.quit();
} finally {
  await env.dispose();
}

/**
 * The backup, restore and second-window figures in the same run of the
 * host. The second window is a real note window of the host
 * (`kavra_new_window`): it gets the stall probe as soon as it shows.
 */
async function backupFigures(app) {
  const home = await app.client.getWindowHandle();
  await app.exec(
    `window.__backupBench(arguments[0]).then(
       (result) => { window.__backupResult = result; },
       (error) => { window.__backupError = String(error && error.stack || error); });`,
    SIZES,
  );
  const probed = new Set([home]);
  const result = await waitFor(
    async () => {
      for (const handle of await app.client.getWindowHandles()) {
        if (probed.has(handle)) continue;
        // A new window can show a blank page before the app's: the probe goes
        // into the app's page once it has loaded, or is tried again next time.
        await app.client.switchToWindow(handle);
        try {
          const loaded = await app.exec(
            `return location.pathname.endsWith('/index.html') && document.readyState === 'complete';`,
          );
          if (loaded) {
            await app.exec(`(${peerProbe.toString()})();`);
            probed.add(handle);
          }
        } finally {
          await app.client.switchToWindow(home);
        }
      }
      const error = await app.exec(`return window.__backupError || null;`);
      if (error) throw new Error(`backup benchmark failed in the page: ${error}`);
      return (await app.exec(`return window.__backupResult || null;`)) ?? undefined;
    },
    { timeoutMs: 30 * 60_000, intervalMs: 1_000, message: 'the backup benchmark to finish' },
  ).catch((error) => {
    throw new Error(`${error.message}\n${app.stderr()}`);
  });
  printBackup(result, null);
}

/** The save figures of bench.ts. */
async function saveFigures(app) {
  // The run lasts minutes, longer than a WebDriver script may: it is started
  // and its result collected later.
  await app.exec(
    `window.__vaultBench(arguments[0]).then(
       (result) => { window.__benchResult = result; },
       (error) => { window.__benchError = String(error && error.stack || error); });`,
    SIZES,
  );
  const result = await waitFor(
    async () => {
      const error = await app.exec(`return window.__benchError || null;`);
      if (error) throw new Error(`benchmark failed in the page: ${error}`);
      // WebDriver hands back a missing result as null, which waitFor would take as done.
      return (await app.exec(`return window.__benchResult || null;`)) ?? undefined;
    },
    { timeoutMs: 20 * 60_000, intervalMs: 1_000, message: 'the benchmark to finish' },
  ).catch((error) => {
    throw new Error(`${error.message}\n${app.stderr()}`);
  });
  print(result, null);
  console.log('');
}
