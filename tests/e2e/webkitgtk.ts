// The product's own engine for the browser suites: Debian's WebKitGTK
// MiniBrowser, driven by WebKitWebDriver on a private Xvfb display (the same
// desktop the real-host suite uses). Every process started here is tracked by
// PID and ended by PID.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { childPids, startDesktop, stopPid, waitFor, type Desktop } from './host/harness.js';

/** The engine's own small browser, shipped in libwebkit2gtk-4.1-0 and started with --automation. */
export const miniBrowserPath = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

/** A free loopback port, picked by the system. */
export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      probe.close(() => (typeof address === 'object' && address ? resolve(address.port) : reject(address)));
    });
  });
}

/**
 * Session capabilities for MiniBrowser. Classic WebDriver only: the engine's
 * BiDi support is partial, and nothing here needs it. `proxy` sends every
 * HTTP request of the session through one loopback server, which is how a
 * name such as kavra.localhost reaches that server on its own port.
 */
export function webkitCapabilities(options: { proxyPort?: number } = {}): WebdriverIO.Capabilities {
  return {
    'wdio:enforceWebDriverClassic': true,
    ...(options.proxyPort
      ? { proxy: { proxyType: 'manual', httpProxy: `127.0.0.1:${options.proxyPort}` } }
      : {}),
    'webkitgtk:browserOptions': { binary: miniBrowserPath, args: ['--automation'] },
  } as WebdriverIO.Capabilities;
}

export interface WebKitDriver {
  desktop: Desktop;
  port: number;
  /** What WebKitWebDriver printed lately, for error messages. */
  log(): string;
  stop(): Promise<void>;
}

/** Xvfb with openbox, and WebKitWebDriver listening on a free port of that display. */
export async function startWebKitDriver(): Promise<WebKitDriver> {
  const desktop = await startDesktop();
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: desktop.env,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  driver.stderr?.on('data', (chunk: Buffer) => {
    log = (log + chunk.toString()).slice(-20_000);
  });
  const driverPid = driver.pid;
  const stop = async () => {
    if (driverPid) {
      // A browser still open (a session that was not deleted) goes first.
      for (const child of childPids(driverPid)) await stopPid(child);
      await stopPid(driverPid);
    }
    await desktop.stop();
  };
  try {
    if (!driverPid) throw new Error('WebKitWebDriver could not be started');
    await waitFor(
      () =>
        fetch(`http://127.0.0.1:${port}/status`)
          .then((r) => r.ok)
          .catch(() => false),
      { timeoutMs: 15_000, message: 'WebKitWebDriver to listen' },
    );
  } catch (error) {
    await stop();
    throw error;
  }
  return { desktop, port, log: () => log, stop };
}
