// Playwright test fixtures for the WebKitGTK run of the browser scenarios.
// Each worker owns a private display, WebKitWebDriver and the test server
// (server.ts); each test gets a new WebDriver session, that is a new
// MiniBrowser with its own empty storage, as Playwright gives each test a new
// browser context.
import { writeFileSync } from 'node:fs';
import { test as base } from '@playwright/test';
import WebDriver from 'webdriver';
import { startWebKitDriver, webkitCapabilities, type WebKitDriver } from '../../webkitgtk';
import { injectedScriptInstaller } from './playwright-sources';
import { WebKitContext, WebKitSession, type WebKitPage } from './page';
import { ERROR_REPORTER, TestServer } from './server';

export interface WebKitWorker {
  driver: WebKitDriver;
  server: TestServer;
}

/** The worker's server, for the address of the loopback origin. */
export let workerServer: TestServer | null = null;

export interface ConsoleWatch {
  readonly errors: readonly string[];
  allow(pattern: RegExp): void;
}

const VIEWPORT = { width: 1100, height: 760 };

async function openSession(worker: WebKitWorker): Promise<WebKitSession> {
  const client = await WebDriver.newSession({
    hostname: '127.0.0.1',
    port: worker.driver.port,
    path: '/',
    logLevel: 'warn',
    connectionRetryCount: 0,
    connectionRetryTimeout: 60_000,
    capabilities: webkitCapabilities({ proxyPort: worker.server.port }),
  });
  // Scripts get two minutes: the fake clock runs every timer and frame of the
  // time it skips, and a message between two ports of one page takes about a
  // millisecond in this engine, so five minutes
  // of page time take a while.
  await client.setTimeouts(undefined, 30_000, 120_000);
  // The window is sized so that the page itself gets the viewport Chromium's
  // run uses; MiniBrowser's own bars take the rest.
  const inner = (await client.executeScript('return [innerWidth, innerHeight];', [])) as [number, number];
  const outer = await client.getWindowRect();
  await client.setWindowRect(
    null,
    null,
    outer.width + VIEWPORT.width - inner[0],
    outer.height + VIEWPORT.height - inner[1],
  );
  return new WebKitSession(client, worker.server, VIEWPORT);
}

export const webkitTest = base.extend<
  { consoleWatch: ConsoleWatch; webkitSession: WebKitSession },
  { webkit: WebKitWorker }
>({
  webkit: [
    async ({}, use) => {
      const [driver, server] = await Promise.all([startWebKitDriver(), TestServer.start()]);
      workerServer = server;
      try {
        await use({ driver, server });
      } finally {
        workerServer = null;
        await server.close();
        await driver.stop();
      }
    },
    { scope: 'worker', auto: true },
  ],

  webkitSession: async ({ webkit }, use, testInfo) => {
    webkit.server.reset();
    // Every page gets the selector engine and the error reporter first.
    webkit.server.addInitScript(ERROR_REPORTER);
    webkit.server.addInitScript(injectedScriptInstaller());
    const session = await openSession(webkit);
    try {
      await use(session);
      // What the window showed when the test failed, as Playwright keeps it.
      if (testInfo.status !== testInfo.expectedStatus) {
        const png = await session.client.takeScreenshot().catch(() => null);
        if (png) writeFileSync(testInfo.outputPath('test-failed.png'), Buffer.from(png, 'base64'));
      }
    } finally {
      await Promise.race([
        session.client.deleteSession().catch(() => undefined),
        new Promise((r) => setTimeout(r, 10_000)),
      ]);
    }
  },

  context: async ({ webkitSession }, use) => {
    const context = await WebKitContext.create(webkitSession);
    context.adopt(await webkitSession.client.getWindowHandle());
    await use(context as never);
    await context.dispose();
  },

  page: async ({ context }, use) => {
    const page = (context as unknown as WebKitContext).pages()[0] as WebKitPage;
    await use(page as never);
  },

  consoleWatch: [
    async ({ webkit, webkitSession }, use) => {
      const allowed: RegExp[] = [];
      void webkitSession;
      await use({
        get errors() {
          return webkit.server.problems;
        },
        allow: (pattern) => allowed.push(pattern),
      });
      // Reports are sent as beacons; give the last ones a moment to arrive.
      await new Promise((r) => setTimeout(r, 300));
      const unexpected = webkit.server.problems.filter((text) => !allowed.some((p) => p.test(text)));
      base.expect(unexpected, 'errors reported by the page').toEqual([]);
    },
    { auto: true },
  ],
});
