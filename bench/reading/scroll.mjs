// node bench/reading/scroll.mjs — the longest main-thread task while reading
// in scroll layout with autosave running, in the built application in
// Debian's Chromium, with about 32 MiB of books stored in the vault.
//
// The app is built as it ships into a folder of its own (dist/ is left to the
// tests), served by the end-to-end server on loopback and reached under the
// application origin. Four generated text books of just under 8 MiB each fill
// the vault's allowance; the last one is opened in scroll layout and read in
// strokes: a second of continuous scrolling, then a pause long enough for the
// autosave delay and the save itself, so the place is saved after every
// stroke while long tasks are recorded. Under heavy machine load the longest
// task grows; the load average is printed beside it for that reason.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { loadavg } from 'node:os';
import { resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { chromiumArgs, chromiumPath } from '../../tests/e2e/chromium.ts';

const root = new URL('../..', import.meta.url).pathname;
const ORIGIN = 'http://kavra.localhost';
const BOOKS = Number(process.env.BOOKS ?? 4);
const BOOK_BYTES = Number(process.env.BOOK_BYTES ?? 8 * 1048576 - 64 * 1024);
const STROKES = Number(process.env.STROKES ?? 6);
const STROKE_MS = 1_000;
const PAUSE_MS = 1_500;
const STEP = Number(process.env.STEP ?? 60);
const BUDGET_MS = 100;

/** A text book of about `bytes` bytes whose words vary, so it does not shrink to nothing when packed. */
function book(index, bytes) {
  const words = [
    'river',
    'mill',
    'lantern',
    'harbour',
    'orchard',
    'willow',
    'stone',
    'meadow',
    'ferry',
    'tower',
  ];
  let seed = 0x9e3779b9 ^ index;
  const next = () => {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    return seed >>> 0;
  };
  const parts = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    let sentence = `Sentence ${i} of book ${index}`;
    for (let w = 0, n = 6 + (next() % 10); w < n; w++)
      sentence += ` ${words[next() % words.length]}${next() % 97}`;
    sentence += i % 6 === 5 ? '.\n\n' : '. ';
    parts.push(sentence);
    size += sentence.length;
  }
  return Buffer.from(parts.join(''), 'utf8');
}

async function freePort() {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      probe.close(() => (typeof address === 'object' && address ? done(address.port) : fail(address)));
    });
  });
}

const outDir = resolve(root, 'node_modules/.cache/bench-reading-app');
await build({
  configFile: resolve(root, 'vite.config.ts'),
  logLevel: 'error',
  build: { outDir, emptyOutDir: true },
});

const port = await freePort();
const server = spawn(process.execPath, ['tests/e2e/serve.mjs', '--port', String(port), '--root', outDir], {
  cwd: root,
  stdio: ['ignore', 'ignore', 'inherit'],
});
for (let i = 0; ; i++) {
  try {
    if ((await fetch(`http://127.0.0.1:${port}/index.html`)).ok) break;
  } catch {
    // not listening yet
  }
  if (i > 100) throw new Error('the loopback server did not start');
  await new Promise((r) => setTimeout(r, 100));
}

const browser = await chromium.launch({
  executablePath: chromiumPath,
  args: [...chromiumArgs, `--host-resolver-rules=MAP kavra.localhost 127.0.0.1:${port}`],
});
try {
  const page = await browser.newPage({ viewport: { width: 1100, height: 760 } });
  page.on('console', (message) => {
    if (message.type() === 'error') console.error(`page: ${message.text()}`);
  });
  page.on('pageerror', (error) => console.error(`page: ${error.message}`));
  await page.goto(`${ORIGIN}/`);
  const rail = page.getByRole('navigation', { name: 'Workspace tools' });
  await rail.getByRole('button', { name: 'Settings' }).waitFor({ timeout: 60_000 });
  const collection = page.getByRole('region', { name: /^(All books|Bookmarks)$/ }).first();

  let stored = 0;
  const importStarted = performance.now();
  for (let i = 1; i <= BOOKS; i++) {
    const bytes = book(i, BOOK_BYTES);
    await page
      .locator('input[data-import-input]')
      .first()
      .setInputFiles({
        name: `long-river-${i}.txt`,
        mimeType: 'text/plain',
        buffer: bytes,
      });
    await collection
      .getByRole('button', { name: `Open book long-river-${i}` })
      .waitFor({ timeout: 300_000 })
      .catch(async (error) => {
        const alert = await page.locator('[role="alert"]').allTextContents();
        throw new Error(`book ${i} was not imported (${alert.join(' | ') || error.message})`);
      });
    stored += bytes.length;
  }
  const importSeconds = (performance.now() - importStarted) / 1000;

  await collection.getByRole('button', { name: `Open book long-river-${BOOKS}` }).click();
  await page.locator('.kavra-reading-text').filter({ hasText: 'Sentence' }).waitFor({ timeout: 120_000 });
  await page.getByRole('button', { name: 'Reading appearance' }).click();
  await page.getByLabel('Layout').selectOption('scroll');
  await page.getByRole('button', { name: 'Reading appearance' }).click();
  // Let the layout change's own save finish before measuring.
  await page
    .locator('.kavra-reader-footer')
    .filter({ hasText: 'Your reading stays on this device' })
    .waitFor();

  const result = await page.evaluate(
    async ({ strokes, strokeMs, pauseMs, step }) => {
      const surface = document.querySelector('.kavra-reading-surface');
      const footer = document.querySelector('.kavra-reader-footer');
      if (!surface || !footer) throw new Error('no reading surface');
      const tasks = [];
      const observer = new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) tasks.push(entry.duration);
      });
      observer.observe({ type: 'longtask', buffered: false });
      // A save is counted when the footer comes back to its settled text after
      // showing pending or saving text; a save too quick for the footer to be
      // seen in between is still caught by its "Saving" text.
      let saves = 0;
      let pending = false;
      const states = [];
      const saveMs = [];
      let savingSince = 0;
      const look = () => {
        const text = footer.textContent ?? '';
        const state = text.includes('Saving your place')
          ? 'saving'
          : text.includes('Changes waiting to save')
            ? 'waiting'
            : text.includes('Your reading stays on this device')
              ? 'saved'
              : 'other';
        if (states[states.length - 1] !== state) states.push(state);
        if (state === 'saving' && savingSince === 0) savingSince = performance.now();
        if (state !== 'saving' && savingSince !== 0) {
          saveMs.push(performance.now() - savingSince);
          savingSince = 0;
        }
        if (state === 'saved' && pending) saves++;
        pending = state === 'saving' || state === 'waiting' ? true : state === 'saved' ? false : pending;
      };
      const watch = new MutationObserver(look);
      watch.observe(footer, { childList: true, subtree: true, characterData: true });
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      let direction = 1;
      let frames = 0;
      let moved = 0;
      for (let s = 0; s < strokes; s++) {
        const until = performance.now() + strokeMs;
        while (performance.now() < until) {
          const before = surface.scrollTop;
          surface.scrollBy(0, step * direction);
          await frame();
          look();
          frames++;
          moved += Math.abs(surface.scrollTop - before);
          if (surface.scrollTop === before) direction = -direction;
        }
        await new Promise((r) => setTimeout(r, pauseMs));
      }
      // The last save, and any long task it causes.
      await new Promise((r) => setTimeout(r, 1_500));
      observer.disconnect();
      watch.disconnect();
      return { tasks, saves, saveMs, frames, moved, height: surface.scrollHeight, states: states.join(' ') };
    },
    { strokes: STROKES, strokeMs: STROKE_MS, pauseMs: PAUSE_MS, step: STEP },
  );

  const longest = result.tasks.length ? Math.max(...result.tasks) : 0;
  console.log(
    `engine: Chromium ${browser.version()}; load average ${loadavg()
      .map((v) => v.toFixed(2))
      .join(' ')}`,
  );
  console.log(
    `stored: ${BOOKS} text books, ${(stored / 1048576).toFixed(1)} MiB in all (imported in ${importSeconds.toFixed(1)} s)`,
  );
  console.log(
    `scroll layout, ${STROKES} strokes of ${STROKE_MS} ms with ${PAUSE_MS} ms pauses: ${result.frames} frames, ${(result.moved / 1000).toFixed(1)} thousand px, ${result.saves} autosaves (longest showing "Saving your place…" ${Math.max(0, ...result.saveMs).toFixed(0)} ms)`,
  );
  console.log(
    `longest main-thread task: ${result.tasks.length ? `${longest.toFixed(0)} ms` : 'none over 50 ms'}, ${result.tasks.length} tasks over 50 ms (budget no task over ${BUDGET_MS} ms: ${longest <= BUDGET_MS ? 'MET' : 'MISSED'})`,
  );
  if (process.env.VERBOSE) console.log(`footer states: ${result.states}; section height ${result.height} px`);
  if (result.saves === 0)
    console.log('warning: no autosave happened while scrolling; the figure does not cover saving');
} finally {
  await browser.close();
  server.kill();
}
