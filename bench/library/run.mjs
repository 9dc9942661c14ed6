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
//  3. covers: 200 books of mixed formats (the corpus's EPUB, FB2, PDF and CBZ
//     books, then text books that get drawn covers) in the grid of covers:
//     time from navigation start to the first card and to every cover on the
//     first screen settled (its thumbnail drawn, or its drawn cover final),
//     the longest main-thread task meanwhile, the same while the grid is
//     scrolled from top to bottom (and frames over 50 ms), and the memory the
//     thumbnails take (their data, and the JavaScript heap after collection).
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
const COVER_BOOKS = 200;
const COVER_RUNS = 5;
/** Original files for the covers library: within the vault's allowance, with room to spare. */
const COVER_BYTES = 24 * 1024 * 1024;
const COVER_FILE_MAX = 4 * 1024 * 1024;
const BUDGET_COVERS_MS = 500;
const BUDGET_TASK_MS = 50;
const BUDGET_THUMBS_MIB = 64;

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

/** Corpus books with covers of their own (EPUB, FB2, PDF, CBZ), distinct, small enough to share the allowance. */
function coverCorpus() {
  const manifest = resolve(corpus, 'MANIFEST.tsv');
  if (!existsSync(manifest)) return [];
  const [header, ...rows] = readFileSync(manifest, 'utf8').split('\n').filter(Boolean);
  const columns = header.split('\t');
  const types = {
    epub: 'application/epub+zip',
    fb2: 'application/x-fictionbook+xml',
    pdf: 'application/pdf',
    cbz: 'application/octet-stream',
  };
  const seen = new Set();
  const files = [];
  let bytes = 0;
  for (const cells of rows.map((row) => row.split('\t'))) {
    const at = (name) => cells[columns.indexOf(name)] ?? '';
    const format = at('format');
    if (!types[format] || at('expected') !== 'import') continue;
    const buffer = readFileSync(resolve(corpus, at('path')));
    const hash = createHash('sha256').update(buffer).digest('hex');
    if (seen.has(hash) || buffer.length > COVER_FILE_MAX || bytes + buffer.length > COVER_BYTES) continue;
    seen.add(hash);
    bytes += buffer.length;
    files.push({ name: basename(at('path')), mimeType: types[format], buffer, format });
  }
  return files;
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
  args: [
    ...chromiumArgs,
    `--host-resolver-rules=MAP kavra.localhost 127.0.0.1:${port}`,
    // The covers' memory is read from the heap after a collection.
    '--js-flags=--expose-gc',
    '--enable-precise-memory-info',
  ],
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

  // 3. Covers in the grid.
  await coverFigures();
} finally {
  await browser.close();
  server.kill();
}

/** Every cover on the first screen, and whether each has settled (thumbnail drawn, or drawn cover final). */
function watchCovers() {
  const state = { firstCard: 0, settled: 0, pictures: 0, drawn: 0, tasks: [], frames: [], thumbs: new Map() };
  window.__coversBench = state;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) state.tasks.push([entry.startTime, entry.duration]);
  }).observe({ type: 'longtask', buffered: true });
  const shown = () =>
    [...document.querySelectorAll('.kavra-book-grid .kavra-cover-grid')].filter((cover) => {
      const box = cover.getBoundingClientRect();
      return box.width > 0 && box.bottom > 0 && box.top < innerHeight;
    });
  state.shown = shown;
  const done = (cover) =>
    cover.tagName === 'IMG'
      ? cover.complete && cover.naturalWidth > 0
      : !['loading', 'idle'].includes(cover.dataset.cover ?? '');
  state.done = done;
  const tick = (now) => {
    state.frames.push(now);
    for (const img of document.querySelectorAll('.kavra-book-grid img.kavra-cover-grid'))
      state.thumbs.set(img.src.length + ':' + img.src.slice(-48), img.src.length);
    const covers = shown();
    if (covers.length && !state.firstCard) state.firstCard = performance.now();
    if (covers.length && !state.settled && covers.every(done)) {
      state.settled = performance.now();
      state.pictures = covers.filter((cover) => cover.tagName === 'IMG').length;
      state.drawn = covers.length - state.pictures;
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

async function coverFigures() {
  const own = coverCorpus();
  if (own.length === 0) console.log(`covers: corpus not found at ${corpus}; only drawn covers are measured`);
  const kinds = own.reduce((count, file) => ({ ...count, [file.format]: (count[file.format] ?? 0) + 1 }), {});
  const text = generatedBooks(Math.max(0, COVER_BOOKS - own.length)).map((book) => ({
    ...book,
    name: `Covers ${book.name}`,
  }));
  // The newest imports show first: the books with covers of their own open the grid.
  const files = [...text, ...own.map(({ name, mimeType, buffer }) => ({ name, mimeType, buffer }))];
  const { context, page } = await freshPage();
  try {
    await openLibrary(page);
    const fill = await importBatch(page, files);
    const imported = Number(/^(\d+)/.exec(fill.text)?.[1] ?? 0);
    console.log(
      `covers: ${imported} of ${files.length} books imported (${Object.entries(kinds)
        .map(([kind, n]) => `${n} ${kind.toUpperCase()}`)
        .join(', ')}, ${text.length} text) in ${fill.seconds.toFixed(1)} s — status "${fill.text}"`,
    );
    // The choice of the grid is kept in the vault: reloads wait until it is written.
    const stored = () =>
      page.evaluate(
        () =>
          new Promise((done, fail) => {
            const open = indexedDB.open('kavra-read-v1', 1);
            open.onerror = () => fail(open.error);
            open.onsuccess = () => {
              const get = open.result.transaction('vault').objectStore('vault').get('current');
              get.onsuccess = () => {
                open.result.close();
                const text = String(get.result);
                done(`${text.length}:${text.slice(-64)}`);
              };
              get.onerror = () => fail(get.error);
            };
          }),
      );
    const before = await stored();
    await page.getByRole('button', { name: 'Covers', exact: true }).click();
    await page.getByRole('list', { name: 'Books' }).waitFor();
    const deadline = Date.now() + 120_000;
    while ((await stored()) === before) {
      if (Date.now() > deadline) throw new Error('the grid choice was not written to the vault');
      await page.waitForTimeout(200);
    }
    await page.addInitScript(watchCovers);

    const runs = [];
    for (let i = 0; i < COVER_RUNS; i++) {
      await page.reload();
      await page.waitForFunction(() => window.__coversBench?.settled > 0, null, {
        timeout: 120_000,
        polling: 50,
      });
      runs.push(
        await page.evaluate(() => {
          const state = window.__coversBench;
          const before = state.tasks.filter(([start]) => start < state.settled);
          return {
            firstCard: state.firstCard,
            settled: state.settled,
            pictures: state.pictures,
            drawn: state.drawn,
            longest: Math.max(0, ...before.map(([, duration]) => duration)),
          };
        }),
      );
    }
    const settled = median(runs.map((run) => run.settled));
    const longestLoad = median(runs.map((run) => run.longest));
    const last = runs.at(-1);
    console.log(
      `covers, first screen after unlock (${last.pictures} thumbnails and ${last.drawn} drawn covers on screen): navigation start → first card median ${median(runs.map((run) => run.firstCard)).toFixed(0)} ms, → every cover settled median of ${COVER_RUNS} reloads ${settled.toFixed(0)} ms (range ${Math.min(...runs.map((run) => run.settled)).toFixed(0)}–${Math.max(...runs.map((run) => run.settled)).toFixed(0)}); first screen ${(settled - median(runs.map((run) => run.firstCard))).toFixed(0)} ms after the first card, budget ≤ ${BUDGET_COVERS_MS} ms: ${verdict(settled - median(runs.map((run) => run.firstCard)), BUDGET_COVERS_MS)} (load average ${loadavg()})`,
    );
    console.log(
      `  longest main-thread task until then: median ${longestLoad.toFixed(0)} ms (max ${Math.max(...runs.map((run) => run.longest)).toFixed(0)} ms)`,
    );

    // Top to bottom a screen at a time, each left once its covers have settled,
    // as a reader looking through the shelf would: every thumbnail gets made.
    const scroll = await page.evaluate(async () => {
      const state = window.__coversBench;
      const frame = () => new Promise((next) => requestAnimationFrame(next));
      let box = document.querySelector('.kavra-book-grid');
      while (
        box &&
        !(box.scrollHeight > box.clientHeight + 1 && /auto|scroll/.test(getComputedStyle(box).overflowY))
      )
        box = box.parentElement;
      if (!box) return null;
      const start = performance.now();
      const frameFrom = state.frames.length;
      let screens = 0;
      for (;;) {
        while (!state.shown().every(state.done)) await frame();
        screens += 1;
        if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) break;
        box.scrollTop += box.clientHeight;
        await frame();
      }
      const frames = state.frames.slice(frameFrom);
      const gaps = frames.slice(1).map((at, i) => at - frames[i]);
      const tasks = state.tasks.filter(([at]) => at >= start);
      return {
        height: box.scrollHeight,
        screens,
        seconds: (performance.now() - start) / 1000,
        frames: gaps.length,
        slowFrames: gaps.filter((gap) => gap > 50).length,
        longestFrame: Math.max(0, ...gaps),
        longest: Math.max(0, ...tasks.map(([, duration]) => duration)),
        over50: tasks.filter(([, duration]) => duration > 50).length,
      };
    });
    if (!scroll) console.log('  scrolling: the grid does not scroll (every card fits)');
    else
      console.log(
        `  looking through the grid top to bottom, a screen at a time (${scroll.screens} screens, ${scroll.height} px, ${scroll.seconds.toFixed(1)} s with every cover made): longest main-thread task ${scroll.longest.toFixed(0)} ms, ${scroll.over50} tasks over 50 ms, budget none over ${BUDGET_TASK_MS} ms: ${verdict(scroll.longest, BUDGET_TASK_MS)}; ${scroll.slowFrames} of ${scroll.frames} frames over 50 ms (longest ${scroll.longestFrame.toFixed(0)} ms) (load average ${loadavg()})`,
      );

    const memory = await page.evaluate(() => {
      const state = window.__coversBench;
      window.gc?.();
      const heap = performance.memory?.usedJSHeapSize ?? 0;
      let bytes = 0;
      for (const length of state.thumbs.values()) bytes += length;
      return { heap, count: state.thumbs.size, bytes };
    });
    console.log(
      `  thumbnails held after every book was on screen: ${memory.count}, their data ${mib(memory.bytes)} MiB (data URLs; covers off screen are let go past 48 MiB), budget ≤ ${BUDGET_THUMBS_MIB} MiB: ${verdict(memory.bytes / 1048576, BUDGET_THUMBS_MIB)}; JavaScript heap after collection ${mib(memory.heap)} MiB (the vault's books included)`,
    );
  } finally {
    await context.close();
  }
}

if (coversOnly) process.exit(process.exitCode ?? 0);
console.log('\nlist only, without the browser (run.ts):');
const listOnly = spawnSync(process.execPath, [resolve(root, 'bench/library/run.ts')], { stdio: 'inherit' });
if (listOnly.status !== 0) process.exitCode = 1;
