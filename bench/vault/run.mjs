// node bench/vault/run.mjs — serves bench/vault/ on loopback through Vite,
// opens it in Debian's Chromium and prints the figures of bench.ts; then runs
// the same page in the real quib-read host (WebKitGTK) through host.mjs.
import { chromium } from 'playwright-core';
import { createServer } from 'vite';
import { chromiumArgs, chromiumPath } from '../../tests/e2e/chromium.ts';
import { print } from './print.mjs';

const root = new URL('../..', import.meta.url).pathname;
// `SIZES='[32]' node bench/vault/run.mjs` measures some sizes only.
const SIZES = process.env.SIZES ? JSON.parse(process.env.SIZES) : [0, 8, 32];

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
  // A trace gives each main-thread task's CPU time beside its wall time: on a
  // shared machine a task can last long only because the thread was not
  // scheduled, and the trace tells that apart from work the page did.
  await browser.startTracing(page, { categories: ['toplevel', 'blink.user_timing'] });
  const result = await page.evaluate((sizes) => window.__vaultBench(sizes), SIZES);
  const trace = JSON.parse((await browser.stopTracing()).toString());
  print(result, tasksDuringCommits(trace.traceEvents ?? trace));
} finally {
  await browser.close();
  await server.close();
}

if (process.env.VAULT_BENCH_HOST !== '0') {
  console.log('');
  await import('./host.mjs');
}

/**
 * The longest top-level task of the page's main thread that ran inside a
 * commit, per size: wall time and the thread's CPU time.
 * @param {Array<{name: string, ph: string, ts: number, dur?: number, tdur?: number, pid: number, tid: number, args?: {name?: string}}>} events
 */
function tasksDuringCommits(events) {
  const mainThreads = new Set(
    events
      .filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain')
      .map((e) => `${e.pid}:${e.tid}`),
  );
  /** @type {Map<number, {wall: number, cpu: number}>} */
  const longest = new Map();
  for (const mib of SIZES) {
    const starts = events.filter((e) => e.name === `commit-${mib}-start`).map((e) => e.ts);
    const ends = events.filter((e) => e.name === `commit-${mib}-end`).map((e) => e.ts);
    const windows = starts.map((start) => [start, Math.min(...ends.filter((end) => end >= start))]);
    let wall = 0;
    let cpu = 0;
    for (const e of events) {
      if (e.ph !== 'X' || e.name !== 'ThreadControllerImpl::RunTask' || !mainThreads.has(`${e.pid}:${e.tid}`))
        continue;
      if (!windows.some(([start, end]) => e.ts >= start && e.ts < end)) continue;
      wall = Math.max(wall, (e.dur ?? 0) / 1000);
      cpu = Math.max(cpu, (e.tdur ?? 0) / 1000);
    }
    longest.set(mib, { wall, cpu });
  }
  return longest;
}
