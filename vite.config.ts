import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';

const root = fileURLToPath(new URL('.', import.meta.url));
const csp = readFileSync(`${root}config/csp.txt`, 'utf8').trim();

// The page carries the same policy text the host sends as a header, so a page
// opened by any other route is held to the same rules.
function cspMeta(): Plugin {
  return {
    name: 'quib-csp-meta',
    transformIndexHtml: (html) => html.replace('%QUIB_CSP%', csp),
  };
}

export default defineConfig({
  root: `${root}ui`,
  publicDir: `${root}ui/public`,
  base: '/',
  plugins: [cspMeta()],
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    outDir: `${root}dist`,
    emptyOutDir: true,
    target: 'es2023',
    sourcemap: false,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 2048,
  },
  worker: { format: 'es' },
  server: { port: 4195, strictPort: true },
});
