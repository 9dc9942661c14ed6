// node bench/convert/workers.mjs [--runs=N] [--engine=NAME]
// RAR, 7-Zip and tar comics and Kindle books, decoded in Debian's Chromium and
// then in WebKitGTK (the desktop product's engine) through the same path
// import takes (a decoding worker per book): the start-up of each kind of
// worker on its own, then per book the decode time, its rate per MiB, the
// peak memory of the page's processes (workers included) and the longest task
// on the page's thread, with the verdict on each budget.
//   --engine=NAME  chromium or webkitgtk alone
import { loadavg } from 'node:os';
import { resolve } from 'node:path';
import { engineLabel, enginesAsked, inEachEngine, memoryOf, resetPeaks } from '../engines.mjs';
import { buildPage, importableBooks, serveBuilt } from '../served.mjs';

const root = new URL('../..', import.meta.url).pathname;
const corpus = resolve(root, '../shared/corpus');
const option = (name) =>
  process.argv.find((a) => a.startsWith(`--${name}=`))?.slice(name.length + 3) ?? undefined;
const RUNS = Number(option('runs') ?? 5);
const FORMATS = new Set(['cbr', 'cb7', 'cbt', 'mobi', 'azw', 'azw3', 'kf8', 'prc']);
const KINDLE = new Set(['mobi', 'azw', 'azw3', 'kf8', 'prc']);
const BUDGET_LARGE_COMIC_MS = 3000;
const BUDGET_KINDLE_MS = 1500;
const BUDGET_TASK_MS = 100;

const books = importableBooks(corpus, FORMATS)?.map(({ path, ...book }) => ({ source: path, ...book }));
if (!books) {
  console.log(`corpus not found at ${corpus}; nothing to measure`);
  process.exit(0);
}
books.push({ source: 'synthetic:30MiB.cbt', format: 'cbt', bytes: 60 * (524_288 + 512) + 1024 });

// Measured as shipped: a production bundle with the workers as files of their own.
const outDir = resolve(root, 'node_modules/.cache/bench-convert-workers');
await buildPage({ input: 'bench/convert/workers.html', outDir });
const server = await serveBuilt(outDir, corpus);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (n) => n / 1048576;

try {
  await inEachEngine(enginesAsked(), `${server.origin}/bench/convert/workers.html`, measureIn);
} finally {
  await server.close();
}

async function measureIn(handle) {
  const pids = await handle.contentPids();
  const longestKind = await handle.evaluate(() => window.__longestKind);

  /**
   * One decode; peak memory is the largest rise of a page process above what
   * it held before (the kernel's high-water mark, reset before the run).
   */
  async function measure(book) {
    await handle.evaluate(() => window.__decodeBenchDrop());
    if (handle.cdp) await handle.cdp.send('HeapProfiler.collectGarbage');
    const before = new Map(pids.map((pid) => [pid, memoryOf(pid).rss]));
    resetPeaks(pids);
    const result = await handle.evaluate(([s, f]) => window.__decodeBench(s, f), [book.source, book.format]);
    const peak = Math.max(0, ...pids.map((pid) => memoryOf(pid).peak - (before.get(pid) ?? 0)));
    return { ...result, peakMiB: mib(peak) };
  }

  console.log(
    `engine: ${handle.version}; median of ${RUNS} runs; load average ${loadavg()
      .map((v) => v.toFixed(2))
      .join(' ')}`,
  );
  for (const kind of ['archive', 'kindle']) {
    const runs = [];
    for (let i = 0; i < RUNS + 1; i++)
      runs.push(await handle.evaluate((k) => window.__startupBench(k), kind));
    console.log(
      `worker start-up (${kind}): first ${runs[0].toFixed(0)} ms, then median ${median(runs.slice(1)).toFixed(0)} ms`,
    );
  }
  console.log(
    `book | MiB | decode ms | ms per MiB | peak ${handle.cdp ? 'renderer' : 'web process'} memory MiB | longest ${longestKind} ms | sections`,
  );
  const verdicts = [];
  let largestKindle = null;
  let longestTask = 0;
  for (const book of books) {
    await measure(book);
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await measure(book));
    const ms = median(runs.map((r) => r.ms));
    const peakMiB = Math.max(...runs.map((r) => r.peakMiB));
    const task = Math.max(...runs.map((r) => r.longestTaskMs));
    longestTask = Math.max(longestTask, task);
    console.log(
      `${book.source} | ${mib(book.bytes).toFixed(2)} | ${ms.toFixed(0)} | ${(ms / mib(book.bytes)).toFixed(0)} | ${peakMiB.toFixed(1)} | ${task.toFixed(0)} | ${runs[0].sections}`,
    );
    if (book.source.startsWith('synthetic:'))
      verdicts.push(
        `30 MiB comic archive decoded in ${ms.toFixed(0)} ms (budget ${BUDGET_LARGE_COMIC_MS}): ${ms <= BUDGET_LARGE_COMIC_MS ? 'within' : 'OVER'}`,
      );
    if (KINDLE.has(book.format) && (!largestKindle || book.bytes > largestKindle.bytes))
      largestKindle = { ...book, ms };
  }
  if (largestKindle)
    verdicts.push(
      `largest Kindle book (${largestKindle.source}) converted in ${largestKindle.ms.toFixed(0)} ms (budget ${BUDGET_KINDLE_MS}): ${largestKindle.ms <= BUDGET_KINDLE_MS ? 'within' : 'OVER'}`,
    );
  verdicts.push(
    `longest main-thread ${longestKind} ${longestTask.toFixed(0)} ms (budget ${BUDGET_TASK_MS}): ${longestTask <= BUDGET_TASK_MS ? 'within' : 'OVER'}`,
  );
  for (const verdict of verdicts) console.log(`${engineLabel(handle.engine)}: ${verdict}`);
}
