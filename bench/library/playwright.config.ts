// The library benchmarks run through the browser scenarios' own set-up, so they
// drive WebKitGTK exactly as the scenarios do: see run.mjs.
import { defineConfig } from '@playwright/test';
import scenarios from '../../tests/e2e/browser/playwright.config';

export default defineConfig({
  ...scenarios,
  testDir: '.',
  testMatch: '*.bench.ts',
  outputDir: `${scenarios.outputDir}-bench-library`,
  fullyParallel: false,
  workers: 1,
  retries: 0,
  timeout: 900_000,
});
