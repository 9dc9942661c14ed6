// node bench/library/run.mjs [covers] — the library in Debian's Chromium and
// then in WebKitGTK (the desktop product's engine), through the built
// application as a user meets it, via the browser scenarios' set-up:
//  1. library.bench.ts: import throughput for the corpus's PDFs and EPUBs,
//     and with 1,000 books in the vault the first render after a reload,
//     search keystrokes and the palette's first open;
//  2. covers.bench.ts: 200 books of mixed formats in the grid of covers: time
//     to the first screen of covers, the longest main-thread stall and frame
//     gaps meanwhile and while the grid is looked through, and the data the
//     thumbnails hold (with what 1,000 books with pictures would hold).
//     `node bench/library/run.mjs covers` runs this part alone.
// Then the list-only timings of run.ts (filter and sort without the browser,
// up to 20,000 books), which tell the list's own cost from rendering.
import { spawnSync } from 'node:child_process';
import { resolve } from 'node:path';
import { build } from 'vite';
import { runPlaywrightBench } from '../engines.mjs';

const root = new URL('../..', import.meta.url).pathname;
const coversOnly = process.argv[2] === 'covers';

// The scenarios' set-up serves dist/.
await build({ configFile: resolve(root, 'vite.config.ts'), logLevel: 'error' });
const failed = runPlaywrightBench('bench/library/playwright.config.ts', {
  args: coversOnly ? ['covers.bench.ts'] : ['library.bench.ts', 'covers.bench.ts'],
});
if (failed) process.exitCode = 1;

if (!coversOnly) {
  console.log('\nlist only, without the browser (run.ts):');
  const listOnly = spawnSync(process.execPath, [resolve(root, 'bench/library/run.ts')], { stdio: 'inherit' });
  if (listOnly.status !== 0) process.exitCode = 1;
}
