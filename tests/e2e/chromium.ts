// Launch settings for Debian's Chromium, shared by the Playwright suites and
// Vitest's browser mode. Browsers are never downloaded: the system one is used.
export const chromiumPath = '/usr/bin/chromium';

// Quiet, offline start-up: no first-run UI, no background fetches, no QUIC,
// no GPU (the test machines have none). The sandbox is off because CI runs as
// root in a container, where Chromium refuses to start with it.
export const chromiumArgs: readonly string[] = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  // performance.memory reports the heap exactly (array buffers included), so
  // suites can check what a call costs in memory.
  '--enable-precise-memory-info',
];
