// node bench/convert/run.mjs [--before=REV] [--only=TEXT] [--runs=N] [--profile=TEXT] [--bombs] [--engine=NAME]
// Converts every corpus book that imports, in Debian's Chromium and then in
// WebKitGTK (the desktop product's engine), with this system's converter and
// (for EPUB and FB2) with foliate-js side by side, and prints time,
// throughput and memory figures and the verdict on each budget. Memory is the
// page heap in Chromium (read over its debugging protocol) and the web
// process's resident memory in WebKitGTK, which offers no heap figures.
//   --before=REV   also runs the converter as committed at REV, alternating with
//                  the current one, so a change is measured before and after
//                  under the same machine load
//   --only=TEXT    only the books whose path contains TEXT
//   --runs=N       runs per engine and book (median reported; default 5)
//   --profile=TEXT records a CPU profile of the current converter on the first
//                  book whose path contains TEXT and prints the costliest functions
//   --bombs        only the hostile files (archives that lie about their sizes,
//                  Markdown nested 100,000 deep), which otherwise follow the books
//   --engine=NAME  chromium or webkitgtk alone (a profile is Chromium's alone)
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg as systemLoad } from 'node:os';
import { resolve } from 'node:path';
import { enginesAsked, inEachEngine, memoryOf, resetPeaks } from '../engines.mjs';
import { buildPage, importableBooks, serveBuilt } from '../served.mjs';
import { measureBombs } from './bombs-run.mjs';

const root = new URL('../..', import.meta.url).pathname;
const corpus = resolve(root, '../shared/corpus');
const option = (name) =>
  process.argv.find((a) => a.startsWith(`--${name}=`))?.slice(name.length + 3) ?? undefined;
const RUNS = Number(option('runs') ?? 5);
const BEFORE = option('before');
const ONLY = option('only');
const PROFILE = option('profile');
const BOMBS_ONLY = process.argv.includes('--bombs');
const ENGINE = option('engine');
const engines = PROFILE ? ['chromium'] : enginesAsked();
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

const books = importableBooks(corpus, OURS)?.filter(({ path }) => !ONLY || path.includes(ONLY));
if (!books) {
  console.log(`corpus not found at ${corpus}; nothing to measure`);
  process.exit(0);
}

// The earlier converter is taken from git as it was committed, never from the work tree.
// Commits before the interface was split into rooms keep it under ui/reader/convert.
let beforeEntry = resolve(root, 'ui/formats/index.ts');
if (BEFORE) {
  const dir = resolve(root, 'node_modules/.cache/bench-convert-before');
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  const folder = ['ui/formats', 'ui/reader/convert'].find((candidate) => {
    try {
      execFileSync('git', ['-C', root, 'cat-file', '-e', `${BEFORE}:${candidate}/index.ts`], {
        stdio: 'ignore',
      });
      return true;
    } catch {
      return false;
    }
  });
  if (!folder) throw new Error(`No converter found at ${BEFORE}`);
  const archive = execFileSync('git', ['-C', root, 'archive', '--format=tar', BEFORE, folder], {
    maxBuffer: 64 * 1048576,
  });
  execFileSync('tar', ['-x', '-C', dir], { input: archive });
  beforeEntry = resolve(dir, `${folder}/index.ts`);
}

// Measured as shipped: a production bundle (the worker as one file), not the
// module-by-module development server.
const outDir = resolve(root, 'node_modules/.cache/bench-convert');
await buildPage({
  input: 'bench/convert/index.html',
  outDir,
  // Readable function names in a profile.
  minify: !PROFILE,
  alias: { 'convert-before': beforeEntry },
});
const server = await serveBuilt(outDir, corpus);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (n) => n / 1048576;
const loadavg = () =>
  systemLoad()
    .map((v) => v.toFixed(2))
    .join(' ');

try {
  await inEachEngine(engines, `${server.origin}/bench/convert/index.html`, measureIn);
} finally {
  await server.close();
}

async function measureIn(handle) {
  const { cdp } = handle;
  const longestKind = await handle.evaluate(() => window.__longestKind);
  const chromium = handle.engine === 'chromium';
  const memory = chromium ? 'heap' : 'web process';

  /**
   * One run: time from the page; in Chromium the peak heap above the
   * collected baseline, sampled over its debugging protocol; in WebKitGTK the
   * web process's peak resident memory above what it held before (the
   * kernel's high-water mark, reset before the run) and what it still holds.
   */
  async function measure(path, converter) {
    await handle.evaluate(() => window.__convertBenchDrop());
    if (!chromium) {
      const pids = await handle.contentPids();
      const before = new Map(pids.map((pid) => [pid, memoryOf(pid).rss]));
      resetPeaks(pids);
      const result = await handle.evaluate(([p, e]) => window.__convertBench(p, e), [path, converter]);
      const grew = (pick) => Math.max(0, ...pids.map((pid) => pick(memoryOf(pid)) - (before.get(pid) ?? 0)));
      return { ...result, peakMiB: mib(grew((m) => m.peak)), heldMiB: mib(grew((m) => m.rss)) };
    }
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
      const result = await handle.evaluate(([p, e]) => window.__convertBench(p, e), [path, converter]);
      await cdp.send('HeapProfiler.collectGarbage');
      const held = (await cdp.send('Runtime.getHeapUsage')).usedSize;
      peak = Math.max(peak, held);
      return { ...result, peakMiB: mib(peak - base), heldMiB: mib(held - base) };
    } finally {
      running = false;
      await sampler;
    }
  }

  // Runs alternate between the converters so that load from elsewhere on the
  // machine falls on all alike; each figure is the median of its runs.
  async function compare(path, converters) {
    for (const converter of converters)
      await handle.evaluate(([p, e]) => window.__convertBench(p, e), [path, converter]);
    const runs = Object.fromEntries(converters.map((e) => [e, []]));
    // The order turns every run, so that no converter always follows the same one.
    for (let i = 0; i < RUNS; i++) {
      const order = [
        ...converters.slice(i % converters.length),
        ...converters.slice(0, i % converters.length),
      ];
      for (const converter of order) runs[converter].push(await measure(path, converter));
    }
    return Object.fromEntries(
      converters.map((e) => [
        e,
        {
          ...runs[e][0],
          ms: median(runs[e].map((r) => r.ms)),
          peakMiB: Math.max(...runs[e].map((r) => r.peakMiB)),
        },
      ]),
    );
  }

  // A CPU profile of the current converter on one book: the costliest
  // functions by self time, and the whole profile saved for DevTools.
  if (PROFILE) {
    const book = books.find((b) => b.path.includes(PROFILE));
    if (!book) throw new Error(`no book matches ${PROFILE}`);
    await handle.evaluate((p) => window.__convertBench(p, 'ours'), book.path);
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
    await cdp.send('Profiler.start');
    for (let i = 0; i < RUNS; i++) await handle.evaluate((p) => window.__convertBench(p, 'ours'), book.path);
    const { profile } = await cdp.send('Profiler.stop');
    const file = resolve(root, 'node_modules/.cache/bench-convert.cpuprofile');
    writeFileSync(file, JSON.stringify(profile));
    const self = new Map();
    const gaps = profile.timeDeltas;
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    profile.samples.forEach((id, i) => {
      const { callFrame } = byId.get(id);
      const where = callFrame.url ? ` ${callFrame.url.split('/').pop()}:${callFrame.lineNumber + 1}` : '';
      const key = `${callFrame.functionName || '(anonymous)'}${where}`;
      self.set(key, (self.get(key) ?? 0) + (gaps[i] ?? 0) / 1000);
    });
    const total = [...self.values()].reduce((a, b) => a + b, 0);
    console.log(`profile of ${book.path}, ${RUNS} runs, ${total.toFixed(0)} ms sampled; saved to ${file}`);
    for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 30))
      console.log(`${ms.toFixed(1).padStart(9)} ms ${((100 * ms) / total).toFixed(1).padStart(5)}%  ${key}`);
    process.exitCode = 0;
  } else {
    if (!BOMBS_ONLY) await compareAll();
    await measureBombs({ handle, runs: RUNS });
  }

  async function compareAll() {
    const extra = BEFORE ? ['before'] : [];
    console.log(
      `engine: ${handle.version}; ${books.length} books; median of ${RUNS} runs${BEFORE ? `; before = converter at ${BEFORE}` : ''}; load average ${loadavg()}`,
    );
    console.log(
      `book | MiB | ours ms | MB/s | peak ${memory} MiB | held ${memory} MiB | longest ${longestKind} ms | foliate ms | foliate peak ${memory} MiB | foliate longest ${longestKind} ms | ours ÷ foliate${BEFORE ? ' | before ms | before ÷ foliate | ours ÷ before' : ''}`,
    );
    const totals = { ours: 0, before: 0, oursCompared: 0, beforeCompared: 0, foliate: 0 };
    let biggestEpub = null;
    let slowest = null;
    const partial = [];
    for (const book of books) {
      const compared = COMPARED.has(book.format);
      let results;
      try {
        results = await compare(book.path, compared ? ['ours', 'foliate', ...extra] : ['ours', ...extra]);
      } catch (error) {
        if (!compared) throw error;
        results = await compare(book.path, ['ours', ...extra]);
        results.failed = String(error.message ?? error).split('\n')[0];
      }
      const { ours, before, foliate: theirs } = results;
      let line = `${book.path} | ${mib(book.bytes).toFixed(2)} | ${ours.ms.toFixed(1)} | ${(book.bytes / 1e6 / (ours.ms / 1000)).toFixed(1)} | ${ours.peakMiB.toFixed(1)} | ${ours.heldMiB.toFixed(1)} | ${ours.longestTaskMs.toFixed(0)}`;
      totals.ours += ours.ms;
      if (before) totals.before += before.ms;
      if (theirs) {
        totals.foliate += theirs.ms;
        totals.oursCompared += ours.ms;
        if (before) totals.beforeCompared += before.ms;
        const ratio = ours.ms / theirs.ms;
        line += ` | ${theirs.ms.toFixed(1)} | ${theirs.peakMiB.toFixed(1)} | ${theirs.longestTaskMs.toFixed(0)} | ${ratio.toFixed(2)}`;
        // A peer that skips part of a book looks fast; say so where it happens.
        if (theirs.textChars < ours.textChars / 2) {
          partial.push(
            `${book.path}: foliate-js loaded ${theirs.textChars} characters of text in ${theirs.sections} sections, ours ${ours.textChars} in ${ours.sections}`,
          );
        }
        if (!slowest || ratio > slowest.ratio)
          slowest = { path: book.path, ratio, before: before && before.ms / theirs.ms };
      } else
        line += results.failed
          ? ` | foliate failed: ${results.failed.replaceAll('|', '/')} | | |`
          : ' | | | |';
      if (before) {
        line += ` | ${before.ms.toFixed(1)} | ${theirs ? (before.ms / theirs.ms).toFixed(2) : ''} | ${(ours.ms / before.ms).toFixed(2)}`;
      }
      if (book.format === 'epub' && (!biggestEpub || book.bytes > biggestEpub.bytes))
        biggestEpub = { ...book, ms: ours.ms, before: before?.ms };
      console.log(line);
    }
    const verdict = (ok) => (ok ? 'met' : 'MISSED');
    console.log('');
    for (const note of partial) console.log(`not like for like: ${note}`);
    console.log(
      `all books, ours: ${totals.ours.toFixed(0)} ms${BEFORE ? `; before: ${totals.before.toFixed(0)} ms` : ''}`,
    );
    if (slowest) {
      console.log(
        `slowest against foliate-js: ${slowest.path}, ours ÷ foliate ${slowest.ratio.toFixed(2)}${slowest.before ? ` (before ${slowest.before.toFixed(2)})` : ''}`,
      );
    }
    if (totals.foliate > 0) {
      const ratio = totals.oursCompared / totals.foliate;
      const was = BEFORE ? ` (before: ${(totals.beforeCompared / totals.foliate).toFixed(2)})` : '';
      console.log(
        `BUDGET EPUB and FB2 time ÷ foliate-js ≤ 1.00: ${verdict(ratio <= 1)}, ${ratio.toFixed(2)}${was} — ours ${totals.oursCompared.toFixed(0)} ms, foliate-js ${totals.foliate.toFixed(0)} ms`,
      );
    }
    // The budget speaks of an 8 MiB book; a selection without one says nothing about it.
    if (biggestEpub && biggestEpub.bytes < 7 * 1048576) {
      console.log('BUDGET 8 MiB EPUB ≤ 1500 ms: not measured, no EPUB of 7 MiB or more in this selection');
    } else if (biggestEpub) {
      const was = biggestEpub.before !== undefined ? ` (before: ${biggestEpub.before.toFixed(0)} ms)` : '';
      console.log(
        `BUDGET 8 MiB EPUB ≤ 1500 ms: ${verdict(biggestEpub.ms <= 1500)}, ${biggestEpub.ms.toFixed(0)} ms${was} — ${biggestEpub.path}, ${mib(biggestEpub.bytes).toFixed(2)} MiB`,
      );
    }
    console.log(
      chromium
        ? 'heap figures are the page thread (the ZIP worker has its own heap); peak is sampled every 5 ms'
        : `web process figures are resident memory (workers included), peak from the kernel's high-water mark; a longest stall is the longest a 4 ms timer fired late (the engine has no Long Tasks API); load average ${loadavg()}`,
    );
  }
}

// Comic archives and Kindle books decode in workers of their own, measured
// apart (their start-up is part of every import and opening).
if (!PROFILE && !BEFORE && !ONLY) {
  const { spawnSync } = await import('node:child_process');
  console.log('\n-- comic archives and Kindle books (bench/convert/workers.mjs) --');
  const run = spawnSync(
    process.execPath,
    [resolve(root, 'bench/convert/workers.mjs'), `--runs=${RUNS}`, ...(ENGINE ? [`--engine=${ENGINE}`] : [])],
    { stdio: 'inherit' },
  );
  if (run.status !== 0) process.exitCode = 1;
}
