// node bench/import/run.mjs — import of many small books (generated EPUBs and
// plain texts) into an empty library, first in Chromium, then in WebKitGTK
// (the desktop product's engine), through the built interface as a user
// meets it. Prints books/s, ms per book, how often the page yielded and the
// processor time the engine's processes used (steadier than the wall clock
// when other work shares the machine).
//   QUIB_BENCH_BOOKS=N   books per batch (default 150)
import { build } from 'vite';
import { runPlaywrightBench } from '../engines.mjs';

const root = new URL('../..', import.meta.url).pathname;
await build({ configFile: `${root}vite.config.ts`, logLevel: 'error' });
process.exit(runPlaywrightBench('bench/import/playwright.config.ts') ? 1 : 0);
