// The app as it ships with the vault benchmark page beside it on the same
// origin, built once per run into build/bench-vault/dist: the backup figures
// open the app's own page as the second window, and the WebKitGTK run packs
// the whole tree into a host of its own.
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { build } from 'vite';

const root = new URL('../..', import.meta.url).pathname;
export const dist = join(root, 'build/bench-vault/dist');

let built = null;

/** Builds the tree (once per process); resolves with its folder. */
export function appWithBench() {
  built ??= (async () => {
    rmSync(dist, { recursive: true, force: true });
    await build({
      configFile: join(root, 'vite.config.ts'),
      logLevel: 'error',
      build: { outDir: dist, emptyOutDir: true },
    });
    await build({
      configFile: false,
      root,
      base: '/',
      logLevel: 'error',
      worker: { format: 'es' },
      build: {
        outDir: dist,
        emptyOutDir: false,
        target: 'es2023',
        modulePreload: { polyfill: false },
        rollupOptions: { input: { vaultBench: join(root, 'bench/vault/index.html') } },
      },
    });
    return dist;
  })();
  return built;
}

/**
 * Puts a stall probe into a second window: a 4 ms timer that keeps the
 * longest gap, answering on a broadcast channel (backup.ts asks). A
 * function so both runners can hand it to their driver as it is.
 */
export function peerProbe() {
  if (window.__benchProbe) return;
  window.__benchProbe = true;
  let longest = 0;
  let last = performance.now();
  const tick = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last - 4);
    last = now;
    setTimeout(tick, 4);
  };
  setTimeout(tick, 4);
  const channel = new BroadcastChannel('quib-bench-peer-probe');
  channel.onmessage = ({ data }) => {
    if (!data || typeof data.type !== 'string') return;
    if (data.type === 'reset') longest = 0;
    channel.postMessage({ type: `${data.type}-answer`, stall: longest });
  };
}
