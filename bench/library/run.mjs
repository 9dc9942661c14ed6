// node bench/library/run.mjs — the library in Debian's Chromium, through the
// built application and its file input, as a user meets it:
//  1. import throughput for the corpus's PDFs and EPUBs (each group into a
//     fresh, empty library), in MB/s and books/s;
//  2. with 1,000 books in the vault, time from navigation start to the
//     collection showing its count of 1,000 books and the rows that fill the
//     view after a reload (the list shows only the rows near its scroll
//     position), time from a keystroke in the search field to the
//     updated list, and time from the first Ctrl+K of a fresh page to the
//     palette painted with its results.
//  3. covers (covers.bench.ts, in Chromium and in WebKitGTK): 200 books of
//     mixed formats in the grid of covers: time to the first screen of covers,
//     the longest main-thread stall and frame gaps meanwhile and while the
//     grid is looked through, and the data the thumbnails hold (with what
//     1,000 books with pictures would hold). `node bench/library/run.mjs covers` runs
//     this part alone.
// Then the list-only timings of run.ts (filter and sort without the browser,
// up to 20,000 books), which tell the list's own cost from rendering.
import { createHash } from 'node:crypto';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { basename, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { chromiumArgs, chromiumPath } from '../../tests/e2e/chromium.ts';

const root = new URL('../..', import.meta.url).pathname;
const corpus = resolve(root, process.env.QUIB_CORPUS ?? '../shared/corpus');
const APP = 'http://kavra.localhost/';
/** The vault holds at most this many bytes of original files (attachments). */
const ALLOWANCE = 32 * 1024 * 1024;
const BOOKS = 1000;
const RENDERS = 7;
const KEYSTROKES = 20;
const BUDGET_RENDER_MS = 500;
const BUDGET_KEY_MS = 50;
const BUDGET_PALETTE_MS = 100;

const coversOnly = process.argv[2] === 'covers';
const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const loadavg = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const verdict = (value, budget) => (value <= budget ? 'MET' : 'MISSED');
const mib = (bytes) => (bytes / 1048576).toFixed(2);

/** Corpus PDFs and EPUBs the importer takes, distinct by content, up to the vault allowance per group. */
function corpusGroups() {
  const manifest = resolve(corpus, 'MANIFEST.tsv');
  if (!existsSync(manifest)) return null;
  const [header, ...rows] = readFileSync(manifest, 'utf8').split('\n').filter(Boolean);
  const columns = header.split('\t');
  const at = (cells, name) => cells[columns.indexOf(name)] ?? '';
  const groups = [];
  for (const format of ['pdf', 'epub']) {
    const candidates = rows
      .map((row) => row.split('\t'))
      .filter((cells) => at(cells, 'format') === format && at(cells, 'expected') === 'import');
    const seen = new Set();
    const files = [];
    let bytes = 0;
    let overAllowance = 0;
    let duplicates = 0;
    for (const cells of candidates) {
      const buffer = readFileSync(resolve(corpus, at(cells, 'path')));
      const hash = createHash('sha256').update(buffer).digest('hex');
      if (seen.has(hash)) {
        duplicates += 1;
        continue;
      }
      if (bytes + buffer.length > ALLOWANCE) {
        overAllowance += 1;
        continue;
      }
      seen.add(hash);
      bytes += buffer.length;
      files.push({
        name: basename(at(cells, 'path')),
        mimeType: format === 'pdf' ? 'application/pdf' : 'application/epub+zip',
        buffer,
      });
    }
    groups.push({ format, files, bytes, candidates: candidates.length, overAllowance, duplicates });
  }
  return groups;
}

/** Small text books with distinct contents and titles. */
function generatedBooks(count) {
  const words = ['harbour', 'lantern', 'orchard', 'meadow', 'quarry', 'willow', 'glacier', 'cinder'];
  return Array.from({ length: count }, (_, i) => {
    const number = String(i).padStart(4, '0');
    const body = `Chapter one of volume ${number}. The ${words[i % words.length]} lay quiet under the ${
      words[(i * 3 + 1) % words.length]
    } while the story of book ${number} began. ${'A line of plain prose for the reader. '.repeat(6)}`;
    return {
      name: `Volume ${number} ${words[i % words.length]}.txt`,
      mimeType: 'text/plain',
      buffer: Buffer.from(body),
    };
  });
}

async function freePort() {
  const server = createServer();
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  await new Promise((done) => server.close(done));
  return typeof address === 'object' && address ? address.port : 0;
}

async function openLibrary(page) {
  await page.goto(APP);
  await page
    .getByRole('navigation', { name: 'Workspace tools' })
    .getByRole('button', { name: 'Settings' })
    .waitFor({ timeout: 60_000 });
}

/**
 * Sets the files on the import input and waits for the status line's summary.
 * Returns the seconds from setting the files to the summary and its text.
 */
async function importBatch(page, files) {
  const input = page.locator('input[data-import-input]').first();
  await page.evaluate(() => {
    const state = { start: 0, end: 0, text: '' };
    window.__libraryBenchImport = state;
    const watch = () => {
      const text = document.querySelector('.kavra-import-status')?.textContent ?? '';
      if (state.start && !state.end && /^\d+ books? imported/.test(text)) {
        state.end = performance.now();
        state.text = text;
      }
    };
    new MutationObserver(watch).observe(document.body, {
      subtree: true,
      childList: true,
      characterData: true,
    });
    document.addEventListener('change', () => (state.start = performance.now()), {
      capture: true,
      once: true,
    });
  });
  await input.setInputFiles(files);
  await page.waitForFunction(() => window.__libraryBenchImport.end > 0, null, {
    timeout: 240_000,
    polling: 50,
  });
  const state = await page.evaluate(() => window.__libraryBenchImport);
  return { seconds: (state.end - state.start) / 1000, text: state.text };
}

const outDir = resolve(root, 'node_modules/.cache/bench-library');
await build({
  configFile: resolve(root, 'vite.config.ts'),
  logLevel: 'error',
  build: { outDir, emptyOutDir: true },
});
const port = await freePort();
const server = spawn(
  process.execPath,
  [resolve(root, 'tests/e2e/serve.mjs'), '--port', String(port), '--root', outDir],
  {
    stdio: ['ignore', 'pipe', 'inherit'],
  },
);
await new Promise((ready, fail) => {
  server.stdout.once('data', ready);
  server.once('exit', (code) => fail(new Error(`the server stopped (${code})`)));
});
const browser = await chromium.launch({
  executablePath: chromiumPath,
  args: [...chromiumArgs, `--host-resolver-rules=MAP kavra.localhost 127.0.0.1:${port}`],
});

async function freshPage() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error(`page: ${error.message}`));
  return { context, page };
}

try {
  console.log(`engine: Chromium ${browser.version()}; load average at start ${loadavg()}`);

  // `node bench/library/run.mjs covers` measures the covers alone.
  if (!coversOnly) {
    // 1. Import throughput.
    const groups = corpusGroups();
    if (!groups) console.log(`corpus not found at ${corpus}; import throughput skipped`);
    for (const group of groups ?? []) {
      const label = group.format.toUpperCase();
      if (group.files.length === 0) {
        console.log(`import ${label}: no importable files in the corpus`);
        continue;
      }
      const { context, page } = await freshPage();
      try {
        await openLibrary(page);
        const { seconds, text } = await importBatch(page, group.files);
        const imported = Number(/^(\d+)/.exec(text)?.[1] ?? 0);
        const notes = [
          group.overAllowance && `${group.overAllowance} left out over the 32 MiB allowance`,
          group.duplicates && `${group.duplicates} identical copies left out`,
        ].filter(Boolean);
        console.log(
          `import ${label}: ${group.files.length} of ${group.candidates} corpus files (${mib(group.bytes)} MiB${
            notes.length ? `; ${notes.join(', ')}` : ''
          }) into an empty library in ${seconds.toFixed(2)} s: ${(group.bytes / 1e6 / seconds).toFixed(2)} MB/s, ${(
            imported / seconds
          ).toFixed(2)} books/s — status "${text}" (load average ${loadavg()})`,
        );
      } finally {
        await context.close();
      }
    }

    // 2. The library with 1,000 books.
    const { context, page } = await freshPage();
    try {
      await openLibrary(page);
      const books = generatedBooks(BOOKS);
      const fill = await importBatch(page, books);
      if (fill.text !== `${BOOKS} books imported.`)
        throw new Error(`filling the library ended with "${fill.text}"`);
      console.log(
        `filled the vault: ${BOOKS} text books (${books.reduce((sum, book) => sum + book.buffer.length, 0)} bytes) in ${fill.seconds.toFixed(1)} s`,
      );

      // After a reload the vault opens without a question; the observer is in
      // place before the page's own scripts, so it sees the list's first rows.
      await page.addInitScript((count) => {
        const observer = new MutationObserver(() => {
          const collection = document.querySelector('.kavra-collection');
          const list = collection?.querySelector('.kavra-book-list');
          const rows = list?.children.length ?? 0;
          if (rows > 0 && !window.__libraryBenchFirstRow) window.__libraryBenchFirstRow = performance.now();
          const counted =
            collection?.querySelector('.kavra-collection-count')?.textContent === `${count} books`;
          const view = list?.closest('.kavra-pane-body');
          const last = list?.lastElementChild;
          // Full once the rows reach the bottom of the view (or the end of the list).
          const filled =
            view &&
            last &&
            (last.getBoundingClientRect().bottom >= view.getBoundingClientRect().bottom || rows >= count);
          if (counted && filled) {
            window.__libraryBenchRendered = performance.now();
            window.__libraryBenchRows = rows;
            observer.disconnect();
          }
        });
        observer.observe(document, { subtree: true, childList: true, characterData: true });
      }, BOOKS);
      const renders = [];
      const firstRows = [];
      let shownRows = 0;
      for (let i = 0; i < RENDERS; i++) {
        await page.reload();
        await page.waitForFunction(() => window.__libraryBenchRendered > 0, null, {
          timeout: 60_000,
          polling: 50,
        });
        const times = await page.evaluate(() => [
          window.__libraryBenchRendered,
          window.__libraryBenchFirstRow,
          window.__libraryBenchRows,
        ]);
        renders.push(times[0]);
        firstRows.push(times[1]);
        shownRows = times[2];
      }
      const render = median(renders);
      console.log(
        `first render after unlock, ${BOOKS} books: navigation start → "${BOOKS} books" with the view full of rows (${shownRows} rows in the page), median of ${RENDERS} reloads ${render.toFixed(0)} ms (range ${Math.min(...renders).toFixed(0)}–${Math.max(...renders).toFixed(0)}); budget ≤ ${BUDGET_RENDER_MS} ms: ${verdict(render, BUDGET_RENDER_MS)} (load average ${loadavg()})`,
      );
      console.log(`  first row on screen: median ${median(firstRows).toFixed(0)} ms`);

      // Each keystroke changes the list: a digit narrows it, Backspace restores it.
      const search = page.locator('.kavra-collection').getByRole('searchbox', { name: 'Search books' });
      await search.click();
      await page.evaluate(() => {
        const state = { times: [], pending: 0, counts: [] };
        window.__libraryBenchKeys = state;
        const list = () => document.querySelector('.kavra-collection');
        document.addEventListener(
          'keydown',
          (event) => {
            state.pending = event.timeStamp;
          },
          { capture: true },
        );
        new MutationObserver(() => {
          if (!state.pending) return;
          const start = state.pending;
          state.pending = 0;
          // The updated list counts once it is painted: the frame after the change.
          requestAnimationFrame(() => {
            state.times.push(performance.now() - start);
            const count =
              document.querySelector('.kavra-collection .kavra-collection-count')?.textContent ?? '';
            state.counts.push(parseInt(count, 10));
          });
        }).observe(list(), { subtree: true, childList: true, characterData: true });
      });
      const keys = Array.from({ length: KEYSTROKES }, (_, i) =>
        i % 2 ? 'Backspace' : String(((i / 2) % 9) + 1),
      );
      for (const [i, key] of keys.entries()) {
        await search.press(key);
        await page.waitForFunction((n) => window.__libraryBenchKeys.times.length >= n, i + 1, {
          timeout: 10_000,
          polling: 'raf',
        });
      }
      const { times, counts } = await page.evaluate(() => window.__libraryBenchKeys);
      const key = median(times);
      const narrow = times.filter((_, i) => i % 2 === 0);
      const restore = times.filter((_, i) => i % 2 === 1);
      const narrowed = counts.filter((_, i) => i % 2 === 0);
      console.log(
        `search keystroke → updated list, ${BOOKS} books: median of ${KEYSTROKES} keystrokes ${key.toFixed(1)} ms (max ${Math.max(...times).toFixed(1)} ms); budget ≤ ${BUDGET_KEY_MS} ms: ${verdict(key, BUDGET_KEY_MS)} (load average ${loadavg()})`,
      );
      console.log(
        `  of which a digit (${BOOKS} → ${Math.min(...narrowed)}–${Math.max(...narrowed)} books): median ${median(narrow).toFixed(1)} ms; Backspace (back to ${BOOKS} books): median ${median(restore).toFixed(1)} ms`,
      );

      // The palette's first open in a fresh page: Ctrl+K → the dialog painted
      // with its results (the frame after they are in the page).
      const opens = [];
      for (let i = 0; i < RENDERS; i++) {
        await page.reload();
        await page.waitForFunction(() => window.__libraryBenchRendered > 0, null, {
          timeout: 60_000,
          polling: 50,
        });
        await page.evaluate(() => {
          window.__libraryBenchPalette = 0;
          let pressed = 0;
          document.addEventListener(
            'keydown',
            (event) => {
              if (event.ctrlKey && event.key.toLowerCase() === 'k') pressed = event.timeStamp;
            },
            { capture: true },
          );
          const observer = new MutationObserver(() => {
            const dialog = document.querySelector('dialog.kavra-palette[open]');
            if (!pressed || !dialog?.querySelector('[role="option"]')) return;
            observer.disconnect();
            requestAnimationFrame(() => (window.__libraryBenchPalette = performance.now() - pressed));
          });
          observer.observe(document.body, { subtree: true, childList: true, attributes: true });
        });
        await page.keyboard.press('Control+k');
        await page.waitForFunction(() => window.__libraryBenchPalette > 0, null, {
          timeout: 10_000,
          polling: 'raf',
        });
        opens.push(await page.evaluate(() => window.__libraryBenchPalette));
      }
      const open = median(opens);
      console.log(
        `palette first open, ${BOOKS} books: Ctrl+K → palette painted with its results, median of ${RENDERS} fresh pages ${open.toFixed(1)} ms (max ${Math.max(...opens).toFixed(1)} ms); budget ≤ ${BUDGET_PALETTE_MS} ms: ${verdict(open, BUDGET_PALETTE_MS)} (load average ${loadavg()})`,
      );
    } finally {
      await context.close();
    }
  }
} finally {
  await browser.close();
  server.kill();
}

// 3. Covers in the grid, in Chromium and then in WebKitGTK, through the
// browser scenarios' set-up (covers.bench.ts), which serves dist/.
await build({ configFile: resolve(root, 'vite.config.ts'), logLevel: 'error' });
for (const engine of ['chromium', 'webkitgtk']) {
  const covers = spawnSync(
    resolve(root, 'node_modules/.bin/playwright'),
    ['test', '-c', resolve(root, 'bench/library/playwright.config.ts'), '--reporter=line'],
    { cwd: root, stdio: 'inherit', env: { ...process.env, QUIB_E2E_ENGINE: engine } },
  );
  if (covers.status !== 0) process.exitCode = 1;
}

if (coversOnly) process.exit(process.exitCode ?? 0);
console.log('\nlist only, without the browser (run.ts):');
const listOnly = spawnSync(process.execPath, [resolve(root, 'bench/library/run.ts')], { stdio: 'inherit' });
if (listOnly.status !== 0) process.exitCode = 1;
