// node bench/reading/run.mjs — the reading view in Debian's Chromium: time
// from opening to the first painted text for the largest corpus EPUB and a
// 250,000-character text, and page-turn latency in paged layout; then
// scroll.mjs for the longest task while scrolling with 32 MiB stored.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { loadavg } from 'node:os';
import { resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { build, preview } from 'vite';
import { chromiumArgs, chromiumPath } from '../../tests/e2e/chromium.ts';

const root = new URL('../..', import.meta.url).pathname;
const corpus = resolve(root, '../shared/corpus');
const RUNS = 5;
const TURNS = 200;

let largest = null;
if (existsSync(resolve(corpus, 'MANIFEST.tsv'))) {
  for (const [path, format, expected] of readFileSync(resolve(corpus, 'MANIFEST.tsv'), 'utf8')
    .split('\n')
    .slice(1)
    .map((line) => line.split('\t'))) {
    if (format !== 'epub' || expected !== 'import') continue;
    const bytes = statSync(resolve(corpus, path)).size;
    if (!largest || bytes > largest.bytes) largest = { path, bytes };
  }
} else console.log(`corpus not found at ${corpus}; measuring the generated text only`);

const corpusRoute = {
  name: 'bench-corpus',
  configurePreviewServer(server) {
    server.middlewares.use('/corpus/', (req, res) => {
      const path = decodeURIComponent((req.url ?? '').split('?')[0]).replace(/^\/+/, '');
      const file = resolve(corpus, path);
      if (!file.startsWith(`${corpus}/`) || !existsSync(file)) {
        res.statusCode = 404;
        res.end();
        return;
      }
      res.setHeader('content-type', 'application/octet-stream');
      res.end(readFileSync(file));
    });
  },
};

const outDir = resolve(root, 'node_modules/.cache/bench-reading');
await build({
  configFile: false,
  root,
  // Fonts and other static assets, as the application serves them.
  publicDir: resolve(root, 'ui/public'),
  logLevel: 'error',
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    outDir,
    emptyOutDir: true,
    target: 'es2023',
    rollupOptions: { input: resolve(root, 'bench/reading/index.html') },
  },
  worker: { format: 'es' },
});
const server = await preview({
  configFile: false,
  root,
  logLevel: 'error',
  plugins: [corpusRoute],
  build: { outDir },
  preview: { host: '127.0.0.1', port: 0, strictPort: false },
});
const address = server.httpServer?.address();
const port = typeof address === 'object' && address ? address.port : 0;
const browser = await chromium.launch({ executablePath: chromiumPath, args: [...chromiumArgs] });

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const p95 = (values) => sorted(values)[Math.min(values.length - 1, Math.ceil(values.length * 0.95) - 1)];

try {
  const page = await browser.newPage({ viewport: { width: 1100, height: 760 } });
  page.on('console', (message) => {
    if (message.type() === 'error') console.error(`page: ${message.text()}`);
  });
  await page.goto(`http://127.0.0.1:${port}/bench/reading/index.html`);
  await page.waitForFunction(() => document.getElementById('status')?.textContent === 'ready', null, {
    timeout: 120_000,
  });
  console.log(
    `engine: ${await browser.version()}; median of ${RUNS} openings; ${TURNS} page turns; load average ${loadavg()
      .map((v) => v.toFixed(2))
      .join(' ')}`,
  );

  const sources = [{ label: '250,000-character text', source: { text: 250_000 } }];
  if (largest)
    sources.unshift({
      label: `${largest.path} (${(largest.bytes / 1048576).toFixed(2)} MiB)`,
      source: { path: largest.path },
    });
  for (const { label, source } of sources) {
    await page.evaluate((s) => window.__readingOpen(s), source);
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await page.evaluate((s) => window.__readingOpen(s), source));
    const ms = median(runs.map((r) => r.ms));
    console.log(
      `open → first text, ${label}: ${ms.toFixed(0)} ms (first section ${runs[0].chars} characters; budget ≤ 700 ms: ${ms <= 700 ? 'MET' : 'MISSED'})`,
    );
    const turns = await page.evaluate((n) => window.__readingTurns(n), TURNS);
    const med = median(turns.times);
    const high = p95(turns.times);
    console.log(
      `page turn, ${label}, paged layout (${turns.sections} sections, up to ${turns.pages} pages each): median ${med.toFixed(1)} ms, p95 ${high.toFixed(1)} ms (budget p95 ≤ 50 ms: ${high <= 50 ? 'MET' : 'MISSED'})`,
    );
  }
} finally {
  await browser.close();
  await server.close();
}

const scrolling = spawnSync(process.execPath, [resolve(root, 'bench/reading/scroll.mjs')], {
  stdio: 'inherit',
});
if (scrolling.status !== 0) process.exitCode = 1;
