// node bench/vault/run.mjs — serves bench/vault/ on loopback through Vite,
// opens it in Debian's Chromium and prints the save figures of bench.ts and
// the backup, restore and second-window figures of backup.ts; then runs the
// same page in the real quib-read host (WebKitGTK) through host.mjs.
import { chromium } from 'playwright-core';
import { createServer, preview } from 'vite';
import { chromiumArgs, chromiumPath } from '../../tests/e2e/chromium.ts';
import { appWithBench, dist, peerProbe } from './app-build.mjs';
import { print, printBackup } from './print.mjs';

const root = new URL('../..', import.meta.url).pathname;
// `SIZES='[32]' node bench/vault/run.mjs` measures some sizes only.
const SIZES = process.env.SIZES ? JSON.parse(process.env.SIZES) : [0, 8, 32];
// `VAULT_BENCH_PARTS=backup` runs the backup figures only (and `save` the save figures only).
const PARTS = (process.env.VAULT_BENCH_PARTS ?? 'save,backup').split(',');

if (PARTS.includes('save')) await saveFigures();
if (PARTS.includes('backup')) await backupFigures();

if (process.env.VAULT_BENCH_HOST !== '0') {
  console.log('');
  await import('./host.mjs');
}

/**
 * The longest top-level task of any page's main thread that ran between the
 * marks `<label>-start` and `<label>-end`: wall time and the thread's CPU time.
 * @param {Array<{name: string, ph: string, ts: number, dur?: number, tdur?: number, pid: number, tid: number, args?: {name?: string}}>} events
 * @param {string} label
 */
function longestTask(events, label) {
  const mainThreads = new Set(
    events
      .filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain')
      .map((e) => `${e.pid}:${e.tid}`),
  );
  const starts = events.filter((e) => e.name === `${label}-start`).map((e) => e.ts);
  const ends = events.filter((e) => e.name === `${label}-end`).map((e) => e.ts);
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
  return { wall, cpu };
}

/** The longest traced task inside a commit of the save figures, per size. */
function tasksDuringCommits(events) {
  return new Map(SIZES.map((mib) => [mib, longestTask(events, `commit-${mib}`)]));
}

/** The save figures: the benchmark page served from the sources. */
async function saveFigures() {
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
}

/**
 * The backup, restore and second-window figures: the app as it ships with
 * the benchmark page beside it, so the second window is the app's own page.
 */
async function backupFigures() {
  await appWithBench();
  const server = await preview({
    configFile: false,
    root,
    logLevel: 'error',
    build: { outDir: dist },
    preview: { host: '127.0.0.1', port: 0, strictPort: false },
  });
  const address = server.httpServer?.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  const browser = await chromium.launch({ executablePath: chromiumPath, args: [...chromiumArgs] });
  try {
    const context = await browser.newContext();
    // The note window the benchmark opens gets the stall probe once loaded.
    // It starts on a blank page and then loads the app: the probe goes into the app's page.
    context.on('page', async (peer) => {
      for (let attempt = 0; attempt < 20; attempt += 1) {
        try {
          await peer.waitForURL(/\/index\.html/, { timeout: 30_000 });
          await peer.waitForLoadState('load');
          await peer.evaluate(peerProbe);
          return;
        } catch (error) {
          if (attempt === 19 || peer.isClosed())
            console.error(`the probe could not be put in the note window: ${error}`);
          if (peer.isClosed()) return;
          await new Promise((resolve) => setTimeout(resolve, 250));
        }
      }
    });
    const page = await context.newPage();
    page.on('console', (message) => {
      if (message.type() === 'error') console.error(`page: ${message.text()}`);
    });
    await page.goto(`http://127.0.0.1:${port}/bench/vault/index.html`);
    await page.waitForFunction(() => document.getElementById('status')?.textContent === 'ready', null, {
      timeout: 120_000,
    });
    await browser.startTracing(page, { categories: ['toplevel', 'blink.user_timing'] });
    const result = await page.evaluate((sizes) => window.__backupBench(sizes), SIZES);
    const trace = JSON.parse((await browser.stopTracing()).toString());
    const events = trace.traceEvents ?? trace;
    /** @type {Map<string, {wall: number, cpu: number}>} */
    const traced = new Map();
    for (const phase of ['export', 'restore', 'commit-alone', 'commit-peer'])
      for (const mib of SIZES) traced.set(`${phase}-${mib}`, longestTask(events, `${phase}-${mib}`));
    console.log('');
    printBackup(result, traced);
  } finally {
    await browser.close();
    await server.close();
  }
}
