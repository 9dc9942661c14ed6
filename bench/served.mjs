// A benchmark page measured as shipped: built as a production bundle (each
// worker a file of its own) and served on loopback, with the sample books
// beside it under /corpus/.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { resolve } from 'node:path';
import { build, preview } from 'vite';
import { corpusRoute } from './corpus-route.mjs';

const root = new URL('..', import.meta.url).pathname;

/**
 * Builds the page `input` (a path from the project's root) into `outDir`.
 * `minify: false` keeps function names readable in a profile; `alias` swaps
 * modules (an earlier converter, say); `publicDir` adds static assets (the
 * app's fonts, as it serves them).
 */
export async function buildPage({ input, outDir, minify = true, alias = {}, publicDir = false }) {
  await build({
    configFile: false,
    root,
    publicDir,
    logLevel: 'error',
    oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
    build: {
      outDir,
      emptyOutDir: true,
      target: 'es2023',
      minify,
      rollupOptions: { input: resolve(root, input) },
    },
    resolve: { alias },
    worker: { format: 'es' },
  });
}

/** Serves a built folder and the corpus on a free loopback port: its origin and a way to stop it. */
export async function serveBuilt(outDir, corpus) {
  const server = await preview({
    configFile: false,
    root,
    logLevel: 'error',
    plugins: [corpusRoute(corpus)],
    build: { outDir },
    preview: { host: '127.0.0.1', port: 0, strictPort: false },
  });
  const address = server.httpServer?.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return { origin: `http://127.0.0.1:${port}`, close: () => server.close() };
}

/**
 * The corpus books the importer takes whose format is in `formats`, with
 * their sizes; null when the corpus is absent (as on a user's machine).
 */
export function importableBooks(corpus, formats) {
  const manifest = resolve(corpus, 'MANIFEST.tsv');
  if (!existsSync(manifest)) return null;
  return readFileSync(manifest, 'utf8')
    .split('\n')
    .slice(1)
    .map((line) => line.split('\t'))
    .filter(([path, format, expected]) => path && expected === 'import' && formats.has(format))
    .map(([path, format]) => ({ path, format, bytes: statSync(resolve(corpus, path)).size }));
}
