// Covers in the grid, in the engine the run names (Chromium or WebKitGTK,
// through the browser scenarios' own set-up): 200 books of mixed formats, the
// corpus's EPUB, FB2, PDF and CBZ books on top and text books (drawn covers)
// after them. Prints the time from navigation start to the first card and to
// every cover of the first screen settled, the longest main-thread stall
// meanwhile and while the grid is looked through a screen at a time, and the
// data the thumbnails hold. WebKit has no Long Tasks API: there the longest
// stall of a 4 ms timer stands in for the longest task (printed in both
// engines), beside the gaps between frames, which in WebKitGTK under software
// compositing also count the frames the compositor takes while the main
// thread is free.
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { basename, resolve } from 'node:path';
import { corpusDir, engine, expect, openApp, test } from '../../tests/e2e/browser/fixtures';
import { COVER_MEMORY_LIMIT } from '../../ui/library/covers';

const BOOKS = 200;
const RUNS = 3;
const COVER_BYTES = 24 * 1024 * 1024;
const FILE_MAX = 4 * 1024 * 1024;
const TYPES: Record<string, string> = {
  epub: 'application/epub+zip',
  fb2: 'application/x-fictionbook+xml',
  pdf: 'application/pdf',
  cbz: 'application/octet-stream',
};

interface BookFile {
  name: string;
  mimeType: string;
  buffer: Buffer;
}

function corpusBooks(): { files: BookFile[]; kinds: Record<string, number> } {
  const manifest = resolve(corpusDir(), 'MANIFEST.tsv');
  const kinds: Record<string, number> = {};
  if (!existsSync(manifest)) return { files: [], kinds };
  const [header, ...rows] = readFileSync(manifest, 'utf8').split('\n').filter(Boolean);
  const columns = header!.split('\t');
  const seen = new Set<string>();
  const files: BookFile[] = [];
  let bytes = 0;
  for (const cells of rows.map((row) => row.split('\t'))) {
    const at = (name: string) => cells[columns.indexOf(name)] ?? '';
    const format = at('format');
    if (!TYPES[format] || at('expected') !== 'import') continue;
    const buffer = readFileSync(resolve(corpusDir(), at('path')));
    const hash = createHash('sha256').update(buffer).digest('hex');
    if (seen.has(hash) || buffer.length > FILE_MAX || bytes + buffer.length > COVER_BYTES) continue;
    seen.add(hash);
    bytes += buffer.length;
    kinds[format] = (kinds[format] ?? 0) + 1;
    files.push({ name: basename(at('path')), mimeType: TYPES[format]!, buffer });
  }
  return { files, kinds };
}

function textBooks(count: number): BookFile[] {
  const words = ['harbour', 'lantern', 'orchard', 'meadow', 'quarry', 'willow', 'glacier', 'cinder'];
  return Array.from({ length: count }, (_, i) => ({
    name: `Volume ${String(i).padStart(4, '0')} ${words[i % 8]}.txt`,
    mimeType: 'text/plain',
    buffer: Buffer.from(
      `Volume ${i}. The ${words[i % 8]} lay quiet.\n\n${'A line of plain prose.\n'.repeat(40)}`,
    ),
  }));
}

interface CoversState {
  firstCard: number;
  settled: number;
  pictures: number;
  drawn: number;
  frames: number[];
  /** [start, duration] of each long task, where the engine reports them (Chromium). */
  tasks: [number, number][];
  /** [end, length] of each stall of a 4 ms timer over 20 ms: the main thread busy with something else. */
  stalls: [number, number][];
  thumbs: Map<string, number>;
  shown: () => Element[];
  done: (cover: Element) => boolean;
}

/** Installed before the page's own scripts: notes frames, the first card and the first screen settled. */
function watchCovers(): void {
  const shown = () =>
    [...document.querySelectorAll('.kavra-book-grid .kavra-cover-grid')].filter((cover) => {
      const box = cover.getBoundingClientRect();
      return box.width > 0 && box.bottom > 0 && box.top < innerHeight;
    });
  const done = (cover: Element) =>
    cover instanceof HTMLImageElement
      ? cover.complete && cover.naturalWidth > 0
      : !['loading', 'idle'].includes((cover as HTMLElement).dataset.cover ?? '');
  const state: CoversState = {
    firstCard: 0,
    settled: 0,
    pictures: 0,
    drawn: 0,
    frames: [],
    tasks: [],
    stalls: [],
    thumbs: new Map(),
    shown,
    done,
  };
  (window as unknown as { __covers: CoversState }).__covers = state;
  if (PerformanceObserver.supportedEntryTypes?.includes('longtask'))
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) state.tasks.push([entry.startTime, entry.duration]);
    }).observe({ type: 'longtask', buffered: true });
  // Light on purpose: a busy probe would take the CPU the cover workers need.
  let last = performance.now();
  const timer = () => {
    const now = performance.now();
    if (now - last - 4 > 20) state.stalls.push([now, now - last - 4]);
    last = now;
    setTimeout(timer, 4);
  };
  setTimeout(timer, 4);
  const tick = (now: number) => {
    state.frames.push(now);
    for (const img of document.querySelectorAll<HTMLImageElement>('.kavra-book-grid img.kavra-cover-grid'))
      state.thumbs.set(`${img.src.length}:${img.src.slice(-48)}`, img.src.length);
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

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

test(`covers of ${BOOKS} books in the grid`, async ({ page, consoleWatch }) => {
  // Chromium reports the style attributes of EPUB chapters parsed into the
  // converter's inert document against the window's style policy; nothing is
  // applied or lost by it, so only that report is let through.
  consoleWatch.allow(/inline style|CSP violation: style-src/);
  const own = corpusBooks();
  // The newest imports show first: the books with covers of their own open the grid.
  const files = [...textBooks(BOOKS - own.files.length), ...own.files];
  await openApp(page);
  await expect(
    page.getByRole('navigation', { name: 'Workspace tools' }).getByRole('button', { name: 'Settings' }),
  ).toBeVisible({ timeout: 60_000 });
  await page.locator('input[data-import-input]').first().setInputFiles(files);
  await expect(page.locator('.kavra-import-status')).toHaveText(`${files.length} books imported.`, {
    timeout: 540_000,
  });
  await page.getByRole('button', { name: 'Covers', exact: true }).click();
  await expect(page.getByRole('button', { name: 'Covers', exact: true })).toHaveAttribute(
    'aria-pressed',
    'true',
  );
  // The choice is written with the vault; a reload before that would lose it.
  await page.waitForTimeout(5_000);
  await page.addInitScript(watchCovers);

  const runs: {
    firstCard: number;
    settled: number;
    pictures: number;
    drawn: number;
    stall: number;
    task: number | null;
    timer: number;
  }[] = [];
  for (let i = 0; i < RUNS; i++) {
    await page.reload();
    await expect
      .poll(
        () => page.evaluate(() => (window as unknown as { __covers?: CoversState }).__covers?.settled ?? 0),
        {
          timeout: 180_000,
          intervals: [100],
        },
      )
      .toBeGreaterThan(0);
    runs.push(
      await page.evaluate(() => {
        const state = (window as unknown as { __covers: CoversState }).__covers;
        const frames = state.frames.filter((at) => at <= state.settled);
        const gaps = frames.slice(1).map((at, i) => at - frames[i]!);
        return {
          firstCard: state.firstCard,
          settled: state.settled,
          pictures: state.pictures,
          drawn: state.drawn,
          stall: Math.max(0, ...gaps),
          timer: Math.max(
            0,
            ...state.stalls.filter(([at]) => at <= state.settled).map(([, length]) => length),
          ),
          task: PerformanceObserver.supportedEntryTypes?.includes('longtask')
            ? Math.max(0, ...state.tasks.filter(([at]) => at < state.settled).map(([, duration]) => duration))
            : null,
        };
      }),
    );
  }
  const last = runs.at(-1)!;
  const firstCard = median(runs.map((run) => run.firstCard));
  const settled = median(runs.map((run) => run.settled));

  const look = await page.evaluate(async () => {
    const state = (window as unknown as { __covers: CoversState }).__covers;
    const frame = () => new Promise((next) => requestAnimationFrame(next));
    let box = document.querySelector('.kavra-book-grid') as HTMLElement | null;
    while (
      box &&
      !(box.scrollHeight > box.clientHeight + 1 && /auto|scroll/.test(getComputedStyle(box).overflowY))
    )
      box = box.parentElement;
    if (!box) return null;
    const start = performance.now();
    const from = state.frames.length;
    let screens = 0;
    for (;;) {
      while (!state.shown().every(state.done)) await frame();
      screens += 1;
      if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) break;
      box.scrollTop += box.clientHeight;
      await frame();
    }
    const frames = state.frames.slice(from);
    const gaps = frames.slice(1).map((at, i) => at - frames[i]!);
    let bytes = 0;
    for (const length of state.thumbs.values()) bytes += length;
    const tasks = PerformanceObserver.supportedEntryTypes?.includes('longtask')
      ? state.tasks.filter(([at]) => at >= start).map(([, duration]) => duration)
      : null;
    const stalls = state.stalls.filter(([at]) => at >= start).map(([, length]) => length);
    return {
      task: tasks ? Math.max(0, ...tasks) : null,
      timer: Math.max(0, ...stalls),
      timerOver50: stalls.filter((length) => length > 50).length,
      screens,
      seconds: (performance.now() - start) / 1000,
      frames: gaps.length,
      slow: gaps.filter((gap) => gap > 50).length,
      stall: Math.max(0, ...gaps),
      thumbs: state.thumbs.size,
      bytes,
    };
  });

  const kinds = Object.entries(own.kinds)
    .map(([kind, n]) => `${n} ${kind.toUpperCase()}`)
    .join(', ');
  console.log(
    `${engine}: covers, ${files.length} books (${kinds}, ${files.length - own.files.length} text); first screen (${last.pictures} thumbnails, ${last.drawn} drawn covers): navigation start → first card median ${firstCard.toFixed(0)} ms, → every cover settled ${settled.toFixed(0)} ms (median of ${RUNS} reloads), ${(settled - firstCard).toFixed(0)} ms after the first card (budget ≤ 500 ms); until then longest main-thread stall (4 ms timer) median ${median(runs.map((run) => run.timer)).toFixed(0)} ms, longest gap between frames median ${median(runs.map((run) => run.stall)).toFixed(0)} ms${last.task === null ? '' : `, longest main-thread task median ${median(runs.map((run) => run.task ?? 0)).toFixed(0)} ms`}`,
  );
  if (look) {
    console.log(
      `${engine}:   looking through the grid a screen at a time (${look.screens} screens, ${look.seconds.toFixed(1)} s with every cover made): longest main-thread stall (4 ms timer) ${look.timer.toFixed(0)} ms, ${look.timerOver50} stalls over 50 ms${look.task === null ? '' : `, longest main-thread task ${look.task.toFixed(0)} ms`} (budget: no task over 50 ms); longest gap between frames ${look.stall.toFixed(0)} ms, ${look.slow} of ${look.frames} frames over 50 ms`,
    );
    // Only the corpus books have pictures of their own: the data one thumbnail
    // holds on average, times 1,000, is what a library of 1,000 such books
    // holds once every cover was shown (the store lets go of covers off screen
    // past a limit below the budget).
    const each = look.thumbs ? look.bytes / look.thumbs : 0;
    console.log(
      `${engine}:   thumbnails held ${look.thumbs}, their data ${(look.bytes / 1048576).toFixed(2)} MiB, ${(each / 1024).toFixed(1)} KiB each; at 1,000 books with pictures ${((each * 1000) / 1048576).toFixed(1)} MiB, at most ${COVER_MEMORY_LIMIT / 1048576} MiB kept off screen (budget ≤ 64 MiB)`,
    );
  }
});
