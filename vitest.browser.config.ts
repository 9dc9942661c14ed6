import { fileURLToPath } from 'node:url';
import { playwright } from '@vitest/browser-playwright';
import { defineConfig } from 'vitest/config';
import { chromiumArgs, chromiumPath } from './tests/e2e/chromium.js';

const root = fileURLToPath(new URL('.', import.meta.url));

// Tests that need the real engine (layout, IndexedDB, Web Crypto, workers)
// are named *.browser.test.ts and run here in Debian's Chromium.
export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  // Tests read the shared sample books (beside the project) through the
  // browser commands, which only reach folders allowed here.
  server: { fs: { allow: [root, `${root}../shared/corpus`] } },
  // As in vite.config.ts: the workers' libraries, known before the first test.
  optimizeDeps: { include: ['comlink', '@lingo-reader/mobi-parser'], exclude: ['libarchive.js'] },
  test: {
    include: ['ui/**/*.browser.test.{ts,tsx}'],
    testTimeout: 30000,
    browser: {
      enabled: true,
      headless: true,
      screenshotFailures: false,
      provider: playwright({
        launchOptions: { executablePath: chromiumPath, args: [...chromiumArgs] },
      }),
      instances: [{ browser: 'chromium' }],
    },
  },
});
