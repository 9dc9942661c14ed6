// node bench/convert/run.mjs — converts every corpus book that imports, in
// Debian's Chromium, with this system's converter and (for EPUB and FB2) with
// foliate-js side by side, and prints time, throughput and heap figures.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';
import { chromiumArgs, chromiumPath } from '../../tests/e2e/chromium.ts';

const root = new URL('../..', import.meta.url).pathname;
const corpus = resolve(root, '../shared/corpus');
const RUNS = 3;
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
  configureServer(server) {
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

const server = await createServer({
  configFile: false,
  root,
  logLevel: 'error',
  plugins: [corpusRoute],
  server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
  worker: { format: 'es' },
});
await server.listen();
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

  async function best(path, engine) {
    await page.evaluate(([p, e]) => window.__convertBench(p, e), [path, engine]); // warm-up, fetch
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await measure(path, engine));
    return {
      ...runs[0],
      ms: median(runs.map((r) => r.ms)),
      peakMiB: Math.max(...runs.map((r) => r.peakMiB)),
    };
  }

  console.log(`engine: ${await browser.version()}; ${books.length} books; median of ${RUNS} runs`);
  console.log(
    'book | MiB | ours ms | MB/s | peak heap MiB | held MiB | foliate ms | foliate peak MiB | ours ÷ foliate',
  );
  let oursTotal = 0;
  let foliateTotal = 0;
  let oursCompared = 0;
  let biggestEpub = null;
  for (const book of books) {
    const ours = await best(book.path, 'ours');
    let line = `${book.path} | ${mib(book.bytes).toFixed(2)} | ${ours.ms.toFixed(1)} | ${(book.bytes / 1e6 / (ours.ms / 1000)).toFixed(1)} | ${ours.peakMiB.toFixed(1)} | ${ours.heldMiB.toFixed(1)}`;
    oursTotal += ours.ms;
    if (COMPARED.has(book.format)) {
      try {
        const theirs = await best(book.path, 'foliate');
        foliateTotal += theirs.ms;
        oursCompared += ours.ms;
        line += ` | ${theirs.ms.toFixed(1)} | ${theirs.peakMiB.toFixed(1)} | ${(ours.ms / theirs.ms).toFixed(2)}`;
      } catch (error) {
        line += ` | foliate failed: ${String(error.message ?? error).split('\n')[0]}`;
      }
    }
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
