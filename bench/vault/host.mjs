// node bench/vault/host.mjs — the vault benchmark page in the real quib-read
// host (WebKitGTK) under a private Xvfb. The page is not one of the app's
// assets, so a host is built for it here: the app's own build plus the
// benchmark page, packed into an executable of its own under build/bench-vault
// (the test build under build/test is never touched). Prints the same figures
// as the Chromium run.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { build } from 'vite';
import { startHostEnvironment, waitFor } from '../../tests/e2e/host/harness.ts';
import { print } from './print.mjs';

const root = new URL('../..', import.meta.url).pathname;
const SIZES = process.env.SIZES ? JSON.parse(process.env.SIZES) : [0, 8, 32];
const work = join(root, 'build/bench-vault');
const dist = join(work, 'dist');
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

// The app as it ships, then the benchmark page beside it on the same origin.
rmSync(dist, { recursive: true, force: true });
await build({
  configFile: join(root, 'vite.config.ts'),
  logLevel: 'error',
  build: { outDir: dist, emptyOutDir: true },
});
await build({
  configFile: false,
  root,
  base: '/',
  logLevel: 'error',
  worker: { format: 'es' },
  build: {
    outDir: dist,
    emptyOutDir: false,
    target: 'es2023',
    modulePreload: { polyfill: false },
    rollupOptions: { input: { vaultBench: join(root, 'bench/vault/index.html') } },
  },
});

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
  await app.quit();
} finally {
  await env.dispose();
}
