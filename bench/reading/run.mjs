// node bench/reading/run.mjs — the reading view in Debian's Chromium: time
// from opening to the first painted text for the largest corpus EPUB, the
// corpus's Markdown manual and a 250,000-character text, and page-turn
// latency in paged layout; find in book, painting highlights and the
// annotation notebook's search; then
// scroll.mjs for the longest task while scrolling with 32 MiB stored, and
// host.mjs for the first figures in the WebKitGTK host.
import { spawnSync } from 'node:child_process';
import { resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { chromiumArgs, chromiumPath } from '../../tests/e2e/chromium.ts';
import { corpusBook, largestCorpusEpub, load, printOpen, printTurns } from './figures.mjs';
import { runMarks } from './marks-figures.mjs';
import { buildPage, serveBuilt } from '../served.mjs';

const root = new URL('../..', import.meta.url).pathname;
const corpus = resolve(root, '../shared/corpus');
const RUNS = 5;
const TURNS = 200;

const largest = largestCorpusEpub(corpus);
if (!largest) console.log(`corpus not found at ${corpus}; measuring the generated text only`);

const outDir = resolve(root, 'node_modules/.cache/bench-reading');
// Fonts and other static assets, as the application serves them.
await buildPage({ input: 'bench/reading/index.html', outDir, publicDir: resolve(root, 'ui/public') });
const server = await serveBuilt(outDir, corpus);
// READING_BENCH_ONLY=marks runs only the marks and search figures.
const only = process.env.READING_BENCH_ONLY;
const browser = await chromium.launch({ executablePath: chromiumPath, args: [...chromiumArgs] });

try {
  const page = await browser.newPage({ viewport: { width: 1100, height: 760 } });
  page.on('console', (message) => {
    if (message.type() === 'error') console.error(`page: ${message.text()}`);
  });
  await page.goto(`${server.origin}/bench/reading/index.html`);
  await page.waitForFunction(() => document.getElementById('status')?.textContent === 'ready', null, {
    timeout: 120_000,
  });
  console.log(
    `engine: ${await browser.version()}; median of ${RUNS} openings; ${TURNS} page turns; load average ${load()}`,
  );

  const sources = [{ label: '250,000-character text', source: { text: 250_000 } }];
  for (const book of [corpusBook(corpus, 'text/pandoc-MANUAL.md'), largest]) {
    if (!book) continue;
    sources.unshift({
      label: `${book.path} (${(book.bytes / 1048576).toFixed(2)} MiB)`,
      source: { path: book.path },
    });
  }
  for (const { label, source } of only === 'marks' ? [] : sources) {
    await page.evaluate((s) => window.__readingOpen(s), source);
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await page.evaluate((s) => window.__readingOpen(s), source));
    printOpen(label, runs);
    printTurns(label, await page.evaluate((n) => window.__readingTurns(n), TURNS));
  }
  console.log(`marks and search; load average ${load()}`);
  await runMarks((name, argument) => page.evaluate(([n, a]) => window[n](a), [name, argument]), largest);
} finally {
  await browser.close();
  await server.close();
}

if (only !== 'marks') {
  const scrolling = spawnSync(process.execPath, [resolve(root, 'bench/reading/scroll.mjs')], {
    stdio: 'inherit',
  });
  if (scrolling.status !== 0) process.exitCode = 1;
}

// The same page in the real host; READING_BENCH_HOST=0 leaves it out.
if (process.env.READING_BENCH_HOST !== '0') {
  console.log('');
  await import('./host.mjs');
}
