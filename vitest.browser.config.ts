import { fileURLToPath } from 'node:url';
import { playwright } from '@vitest/browser-playwright';
import { defineConfig } from 'vitest/config';
import { chromiumArgs, chromiumPath } from './tests/e2e/chromium.js';
import { webkitgtk } from './tests/e2e/vitest-webkitgtk.js';

const root = fileURLToPath(new URL('.', import.meta.url));

// Tests that need the real engine (layout, IndexedDB, Web Crypto, workers)
// are named *.browser.test.ts and run here in both engines: Debian's Chromium
// through Playwright, and WebKitGTK (the desktop product's engine) through
// WebKitWebDriver. `--project chromium` or `--project webkitgtk` runs one.
export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  // Tests read the shared sample books (beside the project) through the
  // browser commands, which only reach folders allowed here.
  server: { fs: { allow: [root, `${root}../shared/corpus`] } },
  // As in vite.config.ts: the workers' libraries, known before the first test.
  optimizeDeps: {
    include: ['comlink', '@lingo-reader/mobi-parser', 'pdfjs-dist/build/pdf.worker.min.mjs'],
    exclude: ['libarchive.js'],
  },
  test: {
    include: ['ui/**/*.browser.test.{ts,tsx}'],
    testTimeout: 30000,
    // One project per engine, as each has its own provider.
    projects: [
      {
        extends: true,
        test: {
          name: 'chromium',
          browser: {
            enabled: true,
            screenshotFailures: false,
            headless: true,
            provider: playwright({
              launchOptions: { executablePath: chromiumPath, args: [...chromiumArgs] },
            }),
            instances: [{ browser: 'chromium' }],
          },
        },
      },
      {
        extends: true,
        test: {
          name: 'webkitgtk',
          // Every user action is a WebDriver round trip, and the engine imports
          // and seals several times slower than Chromium on the test machines.
          testTimeout: 90_000,
          browser: {
            enabled: true,
            screenshotFailures: false,
            // MiniBrowser has no headless mode; it runs on a private Xvfb display.
            headless: false,
            provider: webkitgtk(),
            instances: [{ browser: 'webkitgtk' }],
          },
        },
      },
    ],
  },
});
