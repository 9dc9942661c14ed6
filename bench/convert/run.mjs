// node bench/convert/run.mjs — converts every corpus book that imports, in
// Debian's Chromium, with this system's converter and (for EPUB and FB2) with
// foliate-js side by side, and prints time, throughput and heap figures.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { build, preview } from 'vite';
import { chromiumArgs, chromiumPath } from '../../tests/e2e/chromium.ts';

const root = new URL('../..', import.meta.url).pathname;
const corpus = resolve(root, '../shared/corpus');
const RUNS = 5;
const OURS = new Set([
  'epub',
  'fb2',
  'fbz',
  'docx',
  'odt',
  'html',
  'htm',
  'xhtml',
  'txt',
  'text',
  'md',
  'markdown',
  'rtf',
  'cbz',
  'zip',
]);
const COMPARED = new Set(['epub', 'fb2']);

if (!existsSync(resolve(corpus, 'MANIFEST.tsv'))) {
  console.log(`corpus not found at ${corpus}; nothing to measure`);
  process.exit(0);
}
const books = readFileSync(resolve(corpus, 'MANIFEST.tsv'), 'utf8')
  .split('\n')
  .slice(1)
  .map((line) => line.split('\t'))
  .filter(([path, format, expected]) => path && expected === 'import' && OURS.has(format))
  .map(([path, format]) => ({ path, format, bytes: statSync(resolve(corpus, path)).size }));

// Serves the corpus beside the page, read-only, on loopback.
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

// Measured as shipped: a production bundle (the worker as one file), not the
// module-by-module development server.
const outDir = resolve(root, 'node_modules/.cache/bench-convert');
await build({
  configFile: false,
  root,
  logLevel: 'error',
  build: {
    outDir,
    emptyOutDir: true,
    target: 'es2023',
    rollupOptions: { input: resolve(root, 'bench/convert/index.html') },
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

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (n) => n / 1048576;

try {
  const page = await browser.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') console.error(`page: ${message.text()}`);
  });
  const cdp = await page.context().newCDPSession(page);
  await page.goto(`http://127.0.0.1:${port}/bench/convert/index.html`);
  await page.waitForFunction(() => document.getElementById('status')?.textContent === 'ready', null, {
    timeout: 120_000,
  });

  /** One run: time from the page, peak heap above the collected baseline sampled over CDP. */
  async function measure(path, engine) {
    await page.evaluate(() => window.__convertBenchDrop());
    await cdp.send('HeapProfiler.collectGarbage');
    const base = (await cdp.send('Runtime.getHeapUsage')).usedSize;
    let peak = base;
    let running = true;
    const sampler = (async () => {
      while (running) {
        const { usedSize } = await cdp.send('Runtime.getHeapUsage');
        peak = Math.max(peak, usedSize);
        await new Promise((r) => setTimeout(r, 5));
      }
    })();
    try {
      const result = await page.evaluate(([p, e]) => window.__convertBench(p, e), [path, engine]);
      await cdp.send('HeapProfiler.collectGarbage');
      const held = (await cdp.send('Runtime.getHeapUsage')).usedSize;
      peak = Math.max(peak, held);
      return { ...result, peakMiB: mib(peak - base), heldMiB: mib(held - base) };
    } finally {
      running = false;
      await sampler;
    }
  }

  // Runs alternate between the two engines so that load from elsewhere on the
  // machine falls on both alike; each figure is the median of its runs.
  async function compare(path, engines) {
    for (const engine of engines)
      await page.evaluate(([p, e]) => window.__convertBench(p, e), [path, engine]);
    const runs = Object.fromEntries(engines.map((e) => [e, []]));
    for (let i = 0; i < RUNS; i++)
      for (const engine of engines) runs[engine].push(await measure(path, engine));
    return Object.fromEntries(
      engines.map((e) => [
        e,
        {
          ...runs[e][0],
          ms: median(runs[e].map((r) => r.ms)),
          peakMiB: Math.max(...runs[e].map((r) => r.peakMiB)),
        },
      ]),
    );
  }

  console.log(`engine: ${await browser.version()}; ${books.length} books; median of ${RUNS} runs`);
  console.log(
    'book | MiB | ours ms | MB/s | peak heap MiB | held MiB | longest task ms | foliate ms | foliate peak MiB | foliate longest task ms | ours ÷ foliate',
  );
  let oursTotal = 0;
  let foliateTotal = 0;
  let oursCompared = 0;
  let biggestEpub = null;
  for (const book of books) {
    const compared = COMPARED.has(book.format);
    let results;
    try {
      results = await compare(book.path, compared ? ['ours', 'foliate'] : ['ours']);
    } catch (error) {
      if (!compared) throw error;
      results = await compare(book.path, ['ours']);
      results.failed = String(error.message ?? error).split('\n')[0];
    }
    const ours = results.ours;
    let line = `${book.path} | ${mib(book.bytes).toFixed(2)} | ${ours.ms.toFixed(1)} | ${(book.bytes / 1e6 / (ours.ms / 1000)).toFixed(1)} | ${ours.peakMiB.toFixed(1)} | ${ours.heldMiB.toFixed(1)} | ${ours.longestTaskMs.toFixed(0)}`;
    oursTotal += ours.ms;
    if (results.foliate) {
      const theirs = results.foliate;
      foliateTotal += theirs.ms;
      oursCompared += ours.ms;
      line += ` | ${theirs.ms.toFixed(1)} | ${theirs.peakMiB.toFixed(1)} | ${theirs.longestTaskMs.toFixed(0)} | ${(ours.ms / theirs.ms).toFixed(2)}`;
    } else if (results.failed) line += ` | foliate failed: ${results.failed}`;
    if (book.format === 'epub' && (!biggestEpub || book.bytes > biggestEpub.bytes))
      biggestEpub = { ...book, ms: ours.ms };
    console.log(line);
  }
  console.log(`all books, ours: ${oursTotal.toFixed(0)} ms`);
  if (foliateTotal > 0) {
    const ratio = oursCompared / foliateTotal;
    console.log(
      `EPUB and FB2, ours ${oursCompared.toFixed(0)} ms vs foliate-js ${foliateTotal.toFixed(0)} ms: ratio ${ratio.toFixed(2)} (budget ≤ 1.0: ${ratio <= 1 ? 'met' : 'MISSED'})`,
    );
  }
  if (biggestEpub) {
    console.log(
      `largest EPUB ${biggestEpub.path} (${mib(biggestEpub.bytes).toFixed(2)} MiB): ${biggestEpub.ms.toFixed(0)} ms (budget ≤ 1500 ms for 8 MiB: ${biggestEpub.ms <= 1500 ? 'met' : 'MISSED'})`,
    );
  }
  console.log(
    'heap figures are the page thread (the ZIP worker has its own heap); peak is sampled every 5 ms',
  );
} finally {
  await browser.close();
  await server.close();
}
