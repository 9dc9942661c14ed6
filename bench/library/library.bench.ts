// The library in the engine the run names (Chromium or WebKitGTK, through the
// browser scenarios' own set-up), through the built application and its file
// input, as a user meets it:
//  1. import throughput for the corpus's PDFs and EPUBs (each group into a
//     fresh, empty library), in MB/s and books/s;
//  2. with 1,000 books in the vault, time from navigation start to the
//     collection showing its count of 1,000 books and the rows that fill the
//     view after a reload (the list shows only the rows near its scroll
//     position), time from a keystroke in the search field to the updated
//     list, and time from the first Ctrl+K of a fresh page to the palette
//     painted with its results.
// Figures are printed; nothing is asserted about their size.
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { loadavg as systemLoad } from 'node:os';
import { basename, resolve } from 'node:path';
import type { Page } from '@playwright/test';
import { corpusDir, engine, test } from '../../tests/e2e/browser/fixtures';
import { importFiles, openLibrary, type BookFile } from '../library-page';

/** The vault holds at most this many bytes of original files (attachments). */
const ALLOWANCE = 32 * 1024 * 1024;
const BOOKS = 1000;
const RENDERS = 7;
const KEYSTROKES = 20;
const BUDGET_RENDER_MS = 500;
const BUDGET_KEY_MS = 50;
const BUDGET_PALETTE_MS = 100;
const ENGINE = engine === 'webkitgtk' ? 'WebKitGTK' : 'Chromium';

const sorted = (values: number[]) => [...values].sort((a, b) => a - b);
const median = (values: number[]) => sorted(values)[Math.floor(values.length / 2)]!;
const loadavg = () =>
  systemLoad()
    .map((v) => v.toFixed(2))
    .join(' ');
const verdict = (value: number, budget: number) => (value <= budget ? 'MET' : 'MISSED');
const mib = (bytes: number) => (bytes / 1048576).toFixed(2);
const say = (line: string) => console.log(`${ENGINE}: ${line}`);

interface Group {
  format: string;
  files: BookFile[];
  bytes: number;
  candidates: number;
  overAllowance: number;
  duplicates: number;
}

/** Corpus PDFs and EPUBs the importer takes, distinct by content, up to the vault allowance per group. */
function corpusGroups(): Group[] | null {
  const manifest = resolve(corpusDir(), 'MANIFEST.tsv');
  if (!existsSync(manifest)) return null;
  const [header, ...rows] = readFileSync(manifest, 'utf8').split('\n').filter(Boolean);
  const columns = header!.split('\t');
  const at = (cells: string[], name: string) => cells[columns.indexOf(name)] ?? '';
  return ['pdf', 'epub'].map((format) => {
    const candidates = rows
      .map((row) => row.split('\t'))
      .filter((cells) => at(cells, 'format') === format && at(cells, 'expected') === 'import');
    const group: Group = {
      format,
      files: [],
      bytes: 0,
      candidates: candidates.length,
      overAllowance: 0,
      duplicates: 0,
    };
    const seen = new Set<string>();
    for (const cells of candidates) {
      const buffer = readFileSync(resolve(corpusDir(), at(cells, 'path')));
      const hash = createHash('sha256').update(buffer).digest('hex');
      if (seen.has(hash)) group.duplicates += 1;
      else if (group.bytes + buffer.length > ALLOWANCE) group.overAllowance += 1;
      else {
        seen.add(hash);
        group.bytes += buffer.length;
        group.files.push({
          name: basename(at(cells, 'path')),
          mimeType: format === 'pdf' ? 'application/pdf' : 'application/epub+zip',
          buffer,
        });
      }
    }
    return group;
  });
}

/** Small text books with distinct contents and titles. */
function generatedBooks(count: number): BookFile[] {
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

/**
 * Waits until `probe` (run in the page) gives a truthy value, asking every
 * 50 ms; the figures themselves are taken in the page, so the asking does not
 * enter them.
 */
async function until(
  page: Page,
  probe: (arg: number | null) => unknown,
  arg: number | null,
  timeoutMs: number,
): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (!(await page.evaluate(probe, arg))) {
    if (Date.now() > end) throw new Error(`timed out after ${timeoutMs} ms waiting for the page`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

type Watched = Window & {
  __libraryBenchRendered?: number;
  __libraryBenchFirstRow?: number;
  __libraryBenchRows?: number;
  __libraryBenchKeys: { times: number[]; pending: number; counts: number[] };
  __libraryBenchPalette: number;
};

// Each group goes into a fresh, empty library: every test has storage of its own.
for (const format of ['pdf', 'epub']) {
  const label = format.toUpperCase();
  test(`import throughput, corpus ${label} books into an empty library`, async ({ page, consoleWatch }) => {
    // Chromium reports the style attributes of EPUB chapters parsed into the
    // converter's inert document against the window's style policy; nothing
    // is applied or lost by it, so only that report is let through (as in
    // covers.bench.ts).
    consoleWatch.allow(/inline style|CSP violation: style-src/);
    const group = corpusGroups()?.find((candidate) => candidate.format === format);
    test.skip(!group, `corpus not found at ${corpusDir()}`);
    if (group!.files.length === 0) {
      say(`import ${label}: no importable files in the corpus`);
      return;
    }
    await openLibrary(page);
    const run = await importFiles(page, group!.files);
    const { text } = run;
    const seconds = run.ms / 1000;
    const imported = Number(/^(\d+)/.exec(text)?.[1] ?? 0);
    const notes = [
      group!.overAllowance && `${group!.overAllowance} left out over the 32 MiB allowance`,
      group!.duplicates && `${group!.duplicates} identical copies left out`,
    ].filter(Boolean);
    say(
      `import ${label}: ${group!.files.length} of ${group!.candidates} corpus files (${mib(group!.bytes)} MiB${
        notes.length ? `; ${notes.join(', ')}` : ''
      }) into an empty library in ${seconds.toFixed(2)} s: ${(group!.bytes / 1e6 / seconds).toFixed(2)} MB/s, ${(
        imported / seconds
      ).toFixed(2)} books/s — status "${text}" (load average ${loadavg()})`,
    );
  });
}

test(`the library with ${BOOKS} books: first render, search keystrokes, palette`, async ({ page }) => {
  await openLibrary(page);
  const books = generatedBooks(BOOKS);
  const fill = await importFiles(page, books);
  if (fill.text !== `${BOOKS} books imported.`)
    throw new Error(`filling the library ended with "${fill.text}"`);
  say(
    `filled the vault: ${BOOKS} text books (${books.reduce((sum, book) => sum + book.buffer.length, 0)} bytes) in ${(fill.ms / 1000).toFixed(1)} s`,
  );

  // After a reload the vault opens without a question; the observer is in
  // place before the page's own scripts, so it sees the list's first rows.
  await page.addInitScript((count) => {
    const w = window as unknown as Watched;
    const observer = new MutationObserver(() => {
      const collection = document.querySelector('.kavra-collection');
      const list = collection?.querySelector('.kavra-book-list');
      const rows = list?.children.length ?? 0;
      if (rows > 0 && !w.__libraryBenchFirstRow) w.__libraryBenchFirstRow = performance.now();
      const counted = collection?.querySelector('.kavra-collection-count')?.textContent === `${count} books`;
      const view = list?.closest('.kavra-pane-body');
      const last = list?.lastElementChild;
      // Full once the rows reach the bottom of the view (or the end of the list).
      const filled =
        view &&
        last &&
        (last.getBoundingClientRect().bottom >= view.getBoundingClientRect().bottom || rows >= Number(count));
      if (counted && filled) {
        w.__libraryBenchRendered = performance.now();
        w.__libraryBenchRows = rows;
        observer.disconnect();
      }
    });
    observer.observe(document, { subtree: true, childList: true, characterData: true });
  }, BOOKS);
  const rendered = () => ((window as unknown as Watched).__libraryBenchRendered ?? 0) > 0;
  const renders: number[] = [];
  const firstRows: number[] = [];
  let shownRows = 0;
  for (let i = 0; i < RENDERS; i++) {
    await page.reload();
    await until(page, rendered, null, 60_000);
    const times = await page.evaluate(() => {
      const w = window as unknown as Watched;
      return [w.__libraryBenchRendered ?? 0, w.__libraryBenchFirstRow ?? 0, w.__libraryBenchRows ?? 0];
    });
    renders.push(times[0]!);
    firstRows.push(times[1]!);
    shownRows = times[2]!;
  }
  const render = median(renders);
  say(
    `first render after unlock, ${BOOKS} books: navigation start → "${BOOKS} books" with the view full of rows (${shownRows} rows in the page), median of ${RENDERS} reloads ${render.toFixed(0)} ms (range ${Math.min(...renders).toFixed(0)}–${Math.max(...renders).toFixed(0)}); budget ≤ ${BUDGET_RENDER_MS} ms: ${verdict(render, BUDGET_RENDER_MS)} (load average ${loadavg()})`,
  );
  say(`  first row on screen: median ${median(firstRows).toFixed(0)} ms`);

  // Each keystroke changes the list: a digit narrows it, Backspace restores it.
  const search = page.locator('.kavra-collection').getByRole('searchbox', { name: 'Search books' });
  await search.click();
  await page.evaluate(() => {
    const state = { times: [] as number[], pending: 0, counts: [] as number[] };
    (window as unknown as Watched).__libraryBenchKeys = state;
    document.addEventListener('keydown', (event) => (state.pending = event.timeStamp), { capture: true });
    new MutationObserver(() => {
      if (!state.pending) return;
      const start = state.pending;
      state.pending = 0;
      // The updated list counts once it is painted: the frame after the change.
      requestAnimationFrame(() => {
        state.times.push(performance.now() - start);
        const count = document.querySelector('.kavra-collection .kavra-collection-count')?.textContent ?? '';
        state.counts.push(parseInt(count, 10));
      });
    }).observe(document.querySelector('.kavra-collection')!, {
      subtree: true,
      childList: true,
      characterData: true,
    });
  });
  const keys = Array.from({ length: KEYSTROKES }, (_, i) =>
    i % 2 ? 'Backspace' : String(((i / 2) % 9) + 1),
  );
  for (const [i, key] of keys.entries()) {
    await search.press(key);
    await until(
      page,
      (n) => (window as unknown as Watched).__libraryBenchKeys.times.length >= (n ?? 0),
      i + 1,
      10_000,
    );
  }
  const { times, counts } = await page.evaluate(() => (window as unknown as Watched).__libraryBenchKeys);
  const key = median(times);
  const narrow = times.filter((_, i) => i % 2 === 0);
  const restore = times.filter((_, i) => i % 2 === 1);
  const narrowed = counts.filter((_, i) => i % 2 === 0);
  say(
    `search keystroke → updated list, ${BOOKS} books: median of ${KEYSTROKES} keystrokes ${key.toFixed(1)} ms (max ${Math.max(...times).toFixed(1)} ms); budget ≤ ${BUDGET_KEY_MS} ms: ${verdict(key, BUDGET_KEY_MS)} (load average ${loadavg()})`,
  );
  say(
    `  of which a digit (${BOOKS} → ${Math.min(...narrowed)}–${Math.max(...narrowed)} books): median ${median(narrow).toFixed(1)} ms; Backspace (back to ${BOOKS} books): median ${median(restore).toFixed(1)} ms`,
  );

  // The palette's first open in a fresh page: Ctrl+K → the dialog painted
  // with its results (the frame after they are in the page).
  const opens: number[] = [];
  for (let i = 0; i < RENDERS; i++) {
    await page.reload();
    await until(page, rendered, null, 60_000);
    await page.evaluate(() => {
      const w = window as unknown as Watched;
      w.__libraryBenchPalette = 0;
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
        requestAnimationFrame(() => (w.__libraryBenchPalette = performance.now() - pressed));
      });
      observer.observe(document.body, { subtree: true, childList: true, attributes: true });
    });
    await page.keyboard.press('Control+k');
    await until(page, () => (window as unknown as Watched).__libraryBenchPalette > 0, null, 10_000);
    opens.push(await page.evaluate(() => (window as unknown as Watched).__libraryBenchPalette));
  }
  const open = median(opens);
  say(
    `palette first open, ${BOOKS} books: Ctrl+K → palette painted with its results, median of ${RENDERS} fresh pages ${open.toFixed(1)} ms (max ${Math.max(...opens).toFixed(1)} ms); budget ≤ ${BUDGET_PALETTE_MS} ms: ${verdict(open, BUDGET_PALETTE_MS)} (load average ${loadavg()})`,
  );
});
