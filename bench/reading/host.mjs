// node bench/reading/host.mjs — the reading benchmark page in the real
// quib-read host (WebKitGTK) under a private Xvfb: time from opening to the
// first painted text for the largest corpus EPUB, the corpus's Markdown
// manual and a 250,000-character text, and page-turn latency in paged layout;
// the largest corpus PDF's first page and page turns; then find in book,
// painting highlights and the notebook's search. Before the page, the manual
// is opened in the app itself, from its library (app-open.mjs). WebKit has no
// Long Tasks API, so the longest stall of a 4 ms timer stands in for the
// longest task.
//
// The page is not one of the app's assets, so a host is built for it here: the
// app's own build plus the benchmark page and the corpus book, packed into an
// executable of its own under build/bench-reading (build/test is never touched).
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { build } from 'vite';
import { startHostEnvironment, waitFor } from '../../tests/e2e/host/harness.ts';
import { measureAppOpen } from './app-open.mjs';
import {
  corpusBook,
  largestCorpusBook,
  largestCorpusEpub,
  load,
  printOpen,
  printPdfOpen,
  printPdfTurns,
  printTurns,
} from './figures.mjs';
import { runMarks } from './marks-figures.mjs';

const root = new URL('../..', import.meta.url).pathname;
const corpus = resolve(root, process.env.QUIB_CORPUS ?? '../shared/corpus');
const RUNS = 5;
const TURNS = 200;
const PDF_TURNS = Number(process.env.QUIB_PDF_TURNS ?? 100);
const PDF_PAUSE_MS = Number(process.env.QUIB_PDF_PAUSE_MS ?? 1000);
const work = join(root, 'build/bench-reading');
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
  publicDir: false,
  logLevel: 'error',
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  worker: { format: 'es' },
  build: {
    outDir: dist,
    emptyOutDir: false,
    target: 'es2023',
    modulePreload: { polyfill: false },
    rollupOptions: { input: { readingBench: join(root, 'bench/reading/index.html') } },
  },
});
// The corpus book rides along as an asset, fetched by the page as in Chromium.
const largest = largestCorpusEpub(corpus);
const largestPdf = largestCorpusBook(corpus, 'pdf');
const manual = corpusBook(corpus, 'text/pandoc-MANUAL.md');
for (const book of [largest, largestPdf, manual]) {
  if (!book) continue;
  const target = join(dist, 'corpus', book.path);
  mkdirSync(dirname(target), { recursive: true });
  copyFileSync(join(corpus, book.path), target);
}
if (!largest) console.log(`corpus not found at ${corpus}; measuring the generated text only`);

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

// `node bench/reading/host.mjs pdf` runs the PDF row alone.
const pdfOnly = process.argv.includes('pdf');
const marksOnly = process.env.READING_BENCH_ONLY === 'marks';
const env = await startHostEnvironment({ binary });
try {
  if (manual && !pdfOnly && !marksOnly) await measureAppOpen(env, corpus, manual);
  const app = await env.launch();
  const start = new URL(await app.client.getUrl());
  await app.client.navigateTo(new URL('/bench/reading/index.html', start).href);
  await waitFor(() => app.exec(`return document.getElementById('status')?.textContent === 'ready';`), {
    timeoutMs: 120_000,
    message: 'the benchmark page',
  });
  // A call may outlast a WebDriver script: it is started, and its result collected later.
  let calls = 0;
  const call = async (name, arg) => {
    const id = `__benchCall${++calls}`;
    await app.exec(
      `window[arguments[0]](arguments[1]).then(
         (result) => { window[arguments[2]] = { result }; },
         (error) => { window[arguments[2]] = { error: String(error && error.stack || error) }; });`,
      name,
      arg,
      id,
    );
    const outcome = await waitFor(
      async () => (await app.exec(`return window[arguments[0]] || null;`, id)) ?? undefined,
      {
        timeoutMs: 10 * 60_000,
        intervalMs: 200,
        message: `${name} to finish`,
      },
    ).catch((error) => {
      throw new Error(`${error.message}\n${app.stderr()}`);
    });
    if (outcome.error) throw new Error(`${name} failed in the page: ${outcome.error}`);
    return outcome.result;
  };

  const engine = await app.exec(`return navigator.userAgent;`);
  console.log(
    `engine: WebKitGTK host (${engine}); median of ${RUNS} openings; ${TURNS} page turns; load average ${load()}`,
  );
  const sources = pdfOnly ? [] : [{ label: '250,000-character text', source: { text: 250_000 } }];
  for (const book of pdfOnly ? [] : [manual, largest]) {
    if (!book) continue;
    sources.unshift({
      label: `${book.path} (${(book.bytes / 1048576).toFixed(2)} MiB)`,
      source: { path: book.path },
    });
  }
  for (const { label, source } of marksOnly ? [] : sources) {
    await call('__readingOpen', source);
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await call('__readingOpen', source));
    printOpen(label, runs);
    printTurns(label, await call('__readingTurns', TURNS));
  }
  if (largestPdf && !marksOnly) {
    const label = `${largestPdf.path} (${(largestPdf.bytes / 1048576).toFixed(2)} MiB)`;
    await call('__pdfOpen', largestPdf.path);
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await call('__pdfOpen', largestPdf.path));
    printPdfOpen(label, runs);
    // A reader stays on a page before turning; the page drawn ahead is ready
    // by then. Turns back to back show what is left when it is not.
    printPdfTurns(
      label,
      `after ${PDF_PAUSE_MS / 1000} s on each page`,
      await call('__pdfTurns', { turns: PDF_TURNS, pause: PDF_PAUSE_MS }),
    );
    printPdfTurns(label, 'back to back', await call('__pdfTurns', { turns: PDF_TURNS, pause: 0 }));
    const phases = await call('__pdfPhases', { path: largestPdf.path, page: 3 });
    console.log(
      `  where page 3's time goes (ms): ${Object.entries(phases)
        .map(([name, ms]) => `${name} ${ms}`)
        .join(', ')}`,
    );
  }
  if (!pdfOnly) {
    console.log(`marks and search; load average ${load()}`);
    await runMarks(call, largest);
  }
  await app.quit();
} finally {
  await env.dispose();
}
