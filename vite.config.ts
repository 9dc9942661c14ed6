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

// The page names the built workspace code, so that a failed load can be
// retried in place under a new address (see ui/shell/session/lazy-workspace.tsx).
function workspaceChunkMeta(): Plugin {
  return {
    name: 'quib-workspace-chunk-meta',
    transformIndexHtml: {
      order: 'post',
      handler(html, context) {
        const chunk = Object.values(context.bundle ?? {}).find(
          (output) =>
            output.type === 'chunk' && output.facadeModuleId?.endsWith('/ui/shell/session/unlocked-view.tsx'),
        );
        if (!chunk) return html;
        return {
          html,
          tags: [
            {
              tag: 'meta',
              attrs: { name: 'kavra-workspace-chunk', content: `/${chunk.fileName}` },
              injectTo: 'head',
            },
          ],
        };
      },
    },
  };
}

export default defineConfig({
  root: `${root}ui`,
  publicDir: `${root}ui/public`,
  base: '/',
  plugins: [cspMeta(), workspaceChunkMeta()],
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    outDir: `${root}dist`,
    emptyOutDir: true,
    target: 'es2023',
    sourcemap: false,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 2048,
  },
  worker: {
    format: 'es',
    rolldownOptions: {
      output: {
        // The comic archive worker and the compiled decoder it loads live
        // together in /archive/ of the application's assets.
        entryFileNames: (chunk) =>
          chunk.facadeModuleId?.endsWith('/ui/formats/archive/worker.ts')
            ? 'archive/worker-bundle.js'
            : 'assets/[name]-[hash].js',
        assetFileNames: (asset) =>
          asset.names.includes('libarchive.wasm')
            ? 'archive/libarchive.wasm'
            : 'assets/[name]-[hash][extname]',
      },
    },
  },
  server: { port: 4195, strictPort: true },
  // Workers import these; listed so the dev server does not discover them
  // mid-run and reload. The archive decoder's glue is served as it is, so it
  // finds its compiled module beside itself.
  optimizeDeps: {
    include: ['comlink', '@lingo-reader/mobi-parser', 'pdfjs-dist/build/pdf.worker.min.mjs'],
    exclude: ['libarchive.js'],
  },
});
