// node bench/vault/run.mjs — serves bench/vault/ on loopback through Vite,
// opens it in Debian's Chromium and prints the figures of bench.ts.
import { chromium } from 'playwright-core';
import { createServer } from 'vite';
import { chromiumArgs, chromiumPath } from '../../tests/e2e/chromium.ts';

const root = new URL('../..', import.meta.url).pathname;
const SIZES = [0, 8, 32];

const server = await createServer({
  configFile: false,
  root,
  logLevel: 'error',
  server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
  worker: { format: 'es' },
});
await server.listen();
const address = server.httpServer?.address();
const port = typeof address === 'object' && address ? address.port : 0;
const browser = await chromium.launch({ executablePath: chromiumPath, args: [...chromiumArgs] });
try {
  const page = await browser.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') console.error(`page: ${message.text()}`);
  });
  await page.goto(`http://127.0.0.1:${port}/bench/vault/index.html`);
  await page.waitForFunction(() => document.getElementById('status')?.textContent === 'ready', null, {
    timeout: 120_000,
  });
  const result = await page.evaluate((sizes) => window.__vaultBench(sizes), SIZES);
  print(result);
} finally {
  await browser.close();
  await server.close();
}

/** @param {import('./bench.ts').BenchResult} result */
function print(result) {
  const f = (n) => n.toFixed(0).padStart(7);
  console.log(`engine: ${result.engine}`);
  console.log(`save pipeline: ${result.mode}`);
  console.log(`unlock (PBKDF2-SHA256, 600000 iterations): ${result.unlockMs.toFixed(0)} ms`);
  console.log(
    'books MiB | envelope MiB | commit ms | floor ms (worker / main) | commit ÷ floor | longest task ms | longest stall ms',
  );
  for (const s of result.sizes) {
    const floor = Math.min(s.floorWorkerMs, s.floorMainMs);
    console.log(
      `${String(s.attachmentsMiB).padStart(9)} | ${s.envelopeMiB.toFixed(1).padStart(12)} | ${f(s.commitMs)}   | ${f(
        s.floorWorkerMs,
      )} / ${f(s.floorMainMs)}         | ${(s.commitMs / floor).toFixed(2).padStart(14)} | ${f(
        s.longestTaskMs,
      )}         | ${f(s.longestStallMs)}`,
    );
  }
  console.log('where one uncached save goes, on the main thread (ms):');
  for (const s of result.sizes) {
    const parts = Object.entries(s.breakdown)
      .map(([name, ms]) => `${name} ${ms.toFixed(0)}`)
      .join(', ');
    console.log(
      `  ${s.attachmentsMiB} MiB: ${parts}; commit runs ${s.commitRuns.map((r) => r.toFixed(0)).join(' ')}`,
    );
  }
  console.log('budgets: commit ÷ floor ≤ 1.3, longest main-thread task ≤ 100 ms');
}
