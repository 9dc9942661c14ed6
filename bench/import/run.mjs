// node bench/import/run.mjs — import of many small books (generated EPUBs and
// plain texts) into an empty library, first in Chromium, then in WebKitGTK
// (the desktop product's engine), through the built interface as a user
// meets it. Prints books/s, ms per book, how often the page yielded and the
// processor time the engine's processes used (steadier than the wall clock
// when other work shares the machine).
//   QUIB_BENCH_BOOKS=N   books per batch (default 150)
import { spawnSync } from 'node:child_process';
import { build } from 'vite';

const root = new URL('../..', import.meta.url).pathname;
await build({ configFile: `${root}vite.config.ts`, logLevel: 'error' });
const playwright = `${root}node_modules/.bin/playwright`;
let failed = 0;
for (const engine of ['chromium', 'webkitgtk']) {
  const result = spawnSync(
    playwright,
    ['test', '-c', `${root}bench/import/playwright.config.ts`, '--reporter=line'],
    {
      cwd: root,
      stdio: 'inherit',
      env: { ...process.env, QUIB_E2E_ENGINE: engine },
    },
  );
  if (result.status !== 0) failed += 1;
}
process.exit(failed ? 1 : 0);
