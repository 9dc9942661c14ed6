import { configDefaults, defineConfig } from 'vitest/config';

export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  test: {
    include: ['ui/**/*.test.{ts,tsx}', 'src/chrome/**/*.test.{ts,js}', 'bench/**/*.test.ts'],
    // Real-engine tests run under vitest.browser.config.ts.
    exclude: [...configDefaults.exclude, '**/*.browser.test.{ts,tsx}'],
    environment: 'node',
    testTimeout: 20000,
    pool: 'forks',
  },
});
