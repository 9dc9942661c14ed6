import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// The real host under Xvfb: one file at a time in one fork, since each file
// owns a private X server and the machine has few cores.
export default defineConfig({
  root: fileURLToPath(new URL('../../..', import.meta.url)),
  test: {
    include: ['tests/e2e/host/**/*.test.ts'],
    environment: 'node',
    pool: 'forks',
    fileParallelism: false,
    maxWorkers: 1,
    testTimeout: 60_000,
    hookTimeout: 120_000,
    teardownTimeout: 30_000,
  },
});
