import { createServer } from 'node:net';
import { fileURLToPath } from 'node:url';
import { defineConfig } from '@playwright/test';
import { chromiumArgs, chromiumPath } from '../chromium.js';

const repo = fileURLToPath(new URL('../../..', import.meta.url));

// One free loopback port per run, chosen by the runner and handed to its
// workers through the environment (they load this file again), so two runs
// on the same machine never meet on a port.
async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      probe.close(() => (typeof address === 'object' && address ? resolve(address.port) : reject(address)));
    });
  });
}

process.env.QUIB_E2E_PORT ??= String(await freePort());
const port = Number(process.env.QUIB_E2E_PORT);
// The built interface to serve; dist/ unless a run points elsewhere.
const served = process.env.QUIB_E2E_DIST ?? 'dist';
// QUIB_E2E_ENGINE=webkitgtk runs the same scenarios in WebKitGTK, the desktop
// product's engine, through WebKitWebDriver (see webkitgtk/fixtures.ts: each
// worker serves the interface itself, so no web server is started here).
const webkit = process.env.QUIB_E2E_ENGINE === 'webkitgtk';

export default defineConfig({
  testDir: '.',
  testMatch: '**/*.spec.ts',
  outputDir: `${repo}test-results/e2e-browser-${webkit ? 'webkitgtk' : 'chromium'}`,
  fullyParallel: true,
  workers: 2,
  // WebKitWebDriver now and then ends a session as "page crash or hang" while
  // it switches between two windows under load; such a run is tried once more
  // and reported as flaky, so a scenario that fails twice still fails.
  retries: webkit ? 1 : 0,
  forbidOnly: true,
  // Every step in WebKitGTK is a WebDriver round trip, and the engine imports
  // and seals more slowly: its scenarios get twice the time.
  timeout: webkit ? 120_000 : 60_000,
  expect: { timeout: 10_000 },
  reporter: [['list']],
  projects: [{ name: webkit ? 'webkitgtk' : 'chromium' }],
  use: {
    browserName: 'chromium',
    headless: true,
    // The HTTP form of the application origin, mapped onto the loopback
    // server below: the interface runs on the same origin as under the host.
    baseURL: 'http://kavra.localhost',
    viewport: { width: 1100, height: 760 },
    serviceWorkers: 'block',
    launchOptions: {
      executablePath: chromiumPath,
      args: [...chromiumArgs, `--host-resolver-rules=MAP kavra.localhost 127.0.0.1:${port}`],
    },
    trace: 'off',
    screenshot: 'only-on-failure',
  },
  webServer: webkit
    ? []
    : {
        command: `"${process.execPath}" tests/e2e/serve.mjs --port ${port} --root "${served}"`,
        cwd: repo,
        url: `http://127.0.0.1:${port}/index.html`,
        reuseExistingServer: false,
        stdout: 'ignore',
        stderr: 'pipe',
        timeout: 30_000,
      },
});
