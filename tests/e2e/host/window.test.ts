// The main window of the real host: title bar, window commands, the
// navigation guard, the origin checks and close interception.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  childPids,
  holdsFor,
  processName,
  activate,
  keyPress,
  pointerDrag,
  startHostEnvironment,
  systemClose,
  xGeometry,
  xState,
  waitFor,
  xWindowsOf,
  type AppLaunch,
  type HostEnvironment,
} from './harness';

const APP_PAGE = 'kavra://localhost/index.html';
const FRAME_REFUSAL = 'Only a local app window can control its own frame';

let env: HostEnvironment;
beforeAll(async () => {
  env = await startHostEnvironment();
});
afterAll(async () => {
  await env?.dispose();
});

async function titleBarMounted(app: AppLaunch): Promise<void> {
  await waitFor(
    () => app.exec<boolean>(`return document.documentElement.hasAttribute('data-kavra-desktop');`),
    { message: 'the title bar to mount' },
  );
}

describe('main window', () => {
  let app: AppLaunch;
  beforeAll(async () => {
    // The trace reports when a move or resize has been handed to the window manager.
    app = await env.launch({ QUIB_TRACE: '1' });
    await titleBarMounted(app);
  });
  afterAll(async () => {
    await app?.quit();
  });

  test('opens the embedded page, frameless, with the title bar and the host bridge', async () => {
    expect(await app.client.getUrl()).toBe(APP_PAGE);
    const page = await app.exec<{ bar: boolean; label: string | null; host: string; w: number; h: number }>(`
      const bar = document.querySelector('[data-kavra-titlebar]');
      return {
        bar: bar !== null && document.body.firstElementChild === bar,
        label: bar && bar.getAttribute('aria-label'),
        host: typeof window.__KAVRA_HOST__?.invoke,
        w: window.innerWidth,
        h: window.innerHeight,
      };`);
    expect(page).toEqual({ bar: true, label: 'Quib Read window', host: 'function', w: 1100, h: 760 });
    const windows = await app.xWindows();
    expect(windows.map((w) => w.title)).toEqual(['Quib Read']);
  });

  test('window commands answer with the state after the action; bad calls are refused', async () => {
    expect(await app.invoke('kavra_window', { action: 'state' })).toEqual({
      ok: true,
      value: { maximized: false },
    });
    expect(await app.invoke('kavra_window', { action: 'toggle-maximize' })).toEqual({
      ok: true,
      value: { maximized: true },
    });
    expect(
      await app.exec('return document.documentElement.getAttribute("data-kavra-maximized")'),
    ).toBeDefined();
    expect(await app.invoke('kavra_window', { action: 'toggle-maximize' })).toEqual({
      ok: true,
      value: { maximized: false },
    });

    const refusals: Array<[string, unknown, RegExp]> = [
      [
        'kavra_window',
        { action: 'explode' },
        /^Invalid arguments for kavra_window: unknown action "explode"/,
      ],
      ['kavra_window', {}, /^Invalid arguments for kavra_window: the argument "action" is missing/],
      ['kavra_window', { action: 7 }, /must be a string/],
      ['kavra_new_window', {}, /^Invalid arguments for kavra_new_window: the argument "token" is missing/],
      ['plugin:window|close', {}, /^The host has no command named/],
    ];
    for (const [command, args, message] of refusals) {
      const result = await app.invoke(command, args);
      expect(result.ok, command).toBe(false);
      if (!result.ok) {
        expect(typeof result.message).toBe('string');
        expect(result.message).toMatch(message);
      }
    }
    expect(app.running()).toBe(true);
    expect(await app.xWindows()).toHaveLength(1);
  });

  test('"minimize" hides the window until the desktop brings it back', async () => {
    const [window] = await app.xWindows();
    const hidden = () =>
      xState(window!.id, env.desktop).then((state) => state.includes('_NET_WM_STATE_HIDDEN'));
    expect(await hidden()).toBe(false);
    expect(await app.invoke('kavra_window', { action: 'minimize' })).toEqual({
      ok: true,
      value: { maximized: false },
    });
    await waitFor(hidden, { message: 'the window to be minimized' });
    await activate(window!.id, env.desktop);
    await waitFor(async () => !(await hidden()), { message: 'the window to come back' });
  });

  test('dragging a corner resizes the window; dragging the title bar moves it', async () => {
    const [window] = await app.xWindows();
    const before = await xGeometry(window!.id, env.desktop);
    const centre = (selector: string) =>
      app.exec<{ x: number; y: number }>(
        `const r = document.querySelector(arguments[0]).getBoundingClientRect();
         return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
        selector,
      );

    const corner = await centre('.kavra-window-resize-south-east');
    const handedOver = (action: string) => {
      const seen = app.stderr().split(`main ${action} handed to the window manager`).length - 1;
      return () => app.stderr().split(`main ${action} handed to the window manager`).length - 1 > seen;
    };
    await pointerDrag(
      env.desktop,
      { x: before.x + corner.x, y: before.y + corner.y },
      { dx: -60, dy: -40 },
      handedOver('resize-south-east'),
    );
    const resized = await waitFor(
      async () => {
        const now = await xGeometry(window!.id, env.desktop);
        return now.w === before.w - 60 && now.h === before.h - 40 && now;
      },
      { message: 'the window to be resized from its corner' },
    );
    expect([resized.x, resized.y]).toEqual([before.x, before.y]);
    await waitFor(
      async () => (await app.exec<number[]>('return [innerWidth, innerHeight];')).join() === '1040,720',
      { message: 'the page to see the new size' },
    );

    const drag = await centre('[data-kavra-drag]');
    await pointerDrag(
      env.desktop,
      { x: before.x + drag.x, y: before.y + drag.y },
      { dx: 90, dy: 50 },
      handedOver('drag'),
    );
    const moved = await waitFor(
      async () => {
        const now = await xGeometry(window!.id, env.desktop);
        return now.x === before.x + 90 && now.y === before.y + 50 && now;
      },
      { message: 'the window to follow the pointer' },
    );
    expect([moved.w, moved.h]).toEqual([resized.w, resized.h]);
  });

  test('serves assets with their types and answers unknown paths with 404', async () => {
    const result = await app.client.executeAsyncScript(
      `const done = arguments[0];
       const script = document.querySelector('script[type=module]').getAttribute('src');
       Promise.all([fetch(script), fetch('/no/such/file.js'), fetch('/index.html')]).then(
         ([js, missing, page]) => done({
           js: [js.status, js.headers.get('content-type')],
           missing: missing.status,
           page: [page.status, page.headers.get('content-type'), page.headers.get('content-security-policy')],
         }),
         (error) => done({ error: String(error) }),
       );`,
      [],
    );
    expect(result).toMatchObject({ js: [200, 'text/javascript'], missing: 404 });
    expect(result.page[0]).toBe(200);
    expect(result.page[1]).toBe('text/html');
    expect(result.page[2]).toContain("default-src 'none'");
  });

  test('navigation away from local content does not happen', async () => {
    for (const target of ['https://example.com/', 'file:///etc/hostname', 'about:blank']) {
      await app.exec(`window.__stay = 'here'; location.href = arguments[0];`, target);
      await holdsFor(
        async () =>
          (await app.exec<boolean>(
            `return window.__stay === 'here' && location.href === arguments[0];`,
            APP_PAGE,
          )) === true,
        1_000,
        `the page to stay when navigating to ${target}`,
      );
    }
    // New windows come only from the host command: a clicked link that asks
    // for one (a user gesture, so no pop-up blocking is involved) opens nothing.
    const handles = await app.client.getWindowHandles();
    for (const href of ['https://example.com/', '/index.html']) {
      await app.exec(
        `document.getElementById('e2e-link')?.remove();
         const link = document.createElement('a');
         link.id = 'e2e-link';
         link.href = arguments[0];
         link.target = '_blank';
         link.textContent = 'open';
         Object.assign(link.style, { position: 'fixed', top: '120px', left: '120px', zIndex: '1000', padding: '8px' });
         document.body.append(link);`,
        href,
      );
      const link = await app.client.findElement('css selector', '#e2e-link');
      await app.client.elementClick(Object.values(link)[0] as string);
      await holdsFor(
        async () =>
          (await app.client.getWindowHandles()).length === handles.length &&
          (await app.xWindows()).length === 1 &&
          (await app.client.getUrl()) === APP_PAGE,
        700,
        `no window to open for ${href}`,
      );
    }
  });

  test('a blob page of the application origin is allowed, but gets no title bar and no host', async () => {
    const blobUrl = await app.exec<string>(`
      const url = URL.createObjectURL(new Blob(['<!doctype html><title>blob page</title><p>saved</p>'], { type: 'text/html' }));
      location.href = url;
      return url;`);
    expect(blobUrl.startsWith('blob:kavra://localhost/')).toBe(true);
    await waitFor(
      async () => (await app.client.getUrl()) === blobUrl && (await app.client.getTitle()) === 'blob page',
      {
        message: 'the blob page to load',
      },
    );
    expect(
      await app.exec(`return [typeof window.__KAVRA_HOST__, document.documentElement.hasAttribute('data-kavra-desktop'),
        typeof window.__KAVRA_TITLEBAR__];`),
    ).toEqual(['undefined', false, 'undefined']);

    // Even straight to the message handler, the host refuses a page not on the application origin.
    const direct = await app.client.executeAsyncScript(
      `const done = arguments[0];
       const channel = window.webkit.messageHandlers.kavraHost;
       const call = (command, args) => channel.postMessage({ command, args }).then(
         (value) => ({ ok: value }), (error) => ({ error: error instanceof Error ? error.message : String(error) }));
       Promise.all([
         call('kavra_window', { action: 'toggle-maximize' }),
         call('kavra_new_window', { token: '6f1c2a0e-1b2c-4d3e-8f40-123456789abc' }),
       ]).then(done);`,
      [],
    );
    expect(direct).toEqual([
      { error: FRAME_REFUSAL },
      { error: 'Only a local app window can open a note window' },
    ]);
    expect(await app.xWindows()).toHaveLength(1);

    await app.client.navigateTo(APP_PAGE);
    await titleBarMounted(app);
    expect(await app.invoke('kavra_window', { action: 'state' })).toEqual({
      ok: true,
      value: { maximized: false },
    });
  });
});

describe('close interception', () => {
  test('a system close asks the page; only "close" destroys the window, without asking again', async () => {
    const app = await env.launch();
    try {
      await titleBarMounted(app);
      // A note window watches from the side: the main window's page is gone
      // once it closes, so it reports what it saw over a broadcast channel.
      const opened = await app.invoke('kavra_new_window', { token: crypto.randomUUID() });
      expect(opened).toEqual({ ok: true, value: 'note-1' });
      const mainHandle = await app.client.getWindowHandle();
      await app.switchToWindow((url) => url.includes('kavra-window='));
      await titleBarMounted(app);
      await app.exec(`window.__seen = [];
        new BroadcastChannel('kavra-e2e-probe').onmessage = (event) => window.__seen.push(event.data);`);
      const seen = async () => {
        await app.switchToWindow((url) => url.includes('kavra-window='));
        return app.exec<unknown[]>('return window.__seen;');
      };

      await app.client.switchToWindow(mainHandle);
      // The interface answers a close request by saving and closing; the test
      // stands in for it, so it takes the event first and stops it there.
      await app.exec(`window.__closeRequests = 0;
        window.__probe = new BroadcastChannel('kavra-e2e-probe');
        window.addEventListener('kavra-close-request', (event) => {
          window.__closeRequests += 1;
          event.stopImmediatePropagation();
          window.__probe.postMessage({ closeRequests: window.__closeRequests });
        }, { capture: true });`);
      const main = (await app.xWindows()).find((w) => w.label === 'main');
      expect(main).toBeDefined();
      await app.systemClose(main!.id);
      await waitFor(() => app.exec<boolean>('return window.__closeRequests === 1;'), {
        message: 'the close request to reach the main window',
      });
      await waitFor(async () => (await seen()).length === 1, { message: 'the note window to hear of it' });
      await app.client.switchToWindow(mainHandle);
      // The window stays: the interface decides when it closes.
      await holdsFor(async () => (await app.xWindows()).length === 2, 500, 'both windows to stay open');

      // Started after the script has answered, since the page goes away with
      // the window; the note window's record is what the test reads.
      await app
        .exec(
          `setTimeout(() => window.__KAVRA_HOST__.invoke('kavra_window', { action: 'close' }).then(
             (value) => window.__probe.postMessage({ reply: value, closeRequests: window.__closeRequests }),
             (message) => window.__probe.postMessage({ failed: message })), 200);
           return true;`,
        )
        .catch(() => undefined);
      await app.switchToWindow((url) => url.includes('kavra-window='));
      await waitFor(async () => (await seen()).length >= 2, { message: 'the close reply to be reported' });
      expect(await seen()).toEqual([{ closeRequests: 1 }, { reply: { maximized: false }, closeRequests: 1 }]);
      await waitFor(async () => (await app.xWindows()).map((w) => w.label).join() === 'note-1', {
        message: 'the main window to disappear',
      });
      expect(app.running()).toBe(true);

      // Closing the last window ends the process.
      // The driver may lose the answer to this script as the process goes; the
      // process ending is what shows the command worked.
      await app
        .exec(
          `setTimeout(() => window.__KAVRA_HOST__.invoke('kavra_window', { action: 'close' }), 100); return true;`,
        )
        .catch(() => undefined);
      await waitFor(() => !app.running(), { message: 'quib-read to exit after its last window closed' });
    } finally {
      await app.quit();
    }
  });
});

describe('a page whose process stops', () => {
  // A WebDriver session ends with its page's process, so this runs without one.
  test('is reloaded once with a word for the user; if it stops again, a dialog offers to try again or close', async () => {
    // The start-up trace (test builds) tells when the page is up and what it loaded.
    const app = env.launchDirect({ QUIB_TRACE: '1' });
    const pages = () => childPids(app.pid).filter((pid) => processName(pid).startsWith('WebKitWebProc'));
    const readyCount = () => app.stderr().split('main kavra-titlebar-ready').length - 1;
    const stopPages = async (known: number[]) => {
      const fresh = pages().filter((pid) => !known.includes(pid));
      expect(fresh.length).toBeGreaterThan(0);
      for (const pid of fresh) process.kill(pid, 'SIGKILL');
      return [...known, ...fresh];
    };
    const dialogs = async () =>
      (await xWindowsOf(app.pid, env.desktop)).filter((window) => window.label !== 'main');
    try {
      await waitFor(() => readyCount() === 1, { message: 'the page to be up' });
      let stopped = await stopPages([]);
      await waitFor(() => app.stderr().includes('the page of window main stopped (crashed); reloading it'), {
        message: 'the host to notice',
      });
      // The reload carries the mark that makes the page say what happened.
      await waitFor(
        () =>
          /main load committed [\d.]+ ms kavra:\/\/localhost\/\S*[?&]kavra-recovered=1/.test(app.stderr()),
        {
          message: 'the marked reload',
        },
      );
      await waitFor(() => readyCount() === 2, { message: 'the reloaded page to be up' });

      // Again within 30 s: no reload loop, and no empty frameless window left alone.
      stopped = await stopPages(stopped);
      await waitFor(() => app.stderr().includes('stopped (crashed); asking the user'), {
        message: 'the second stop to be noticed',
      });
      const [dialog] = await waitFor(async () => ((await dialogs()).length === 1 ? dialogs() : undefined), {
        message: 'the dialog to show',
      });
      expect(readyCount()).toBe(2);
      // Enter chooses Try Again, the dialog's default.
      await activate(dialog!.id, env.desktop);
      await keyPress(env.desktop, 'Return');
      await waitFor(() => readyCount() === 3, { message: 'the page to come back after Try Again' });
      expect(await dialogs()).toHaveLength(0);

      // A stop right after trying again asks again; closing that dialog closes the window.
      await stopPages(stopped);
      await waitFor(async () => (await dialogs()).length === 1, { message: 'the dialog to show again' });
      const [again] = await dialogs();
      await systemClose(again!.id, env.desktop);
      await waitFor(() => !app.running(), { message: 'quib-read to exit with its only window closed' });
      expect(readyCount()).toBe(3);
    } finally {
      await app.stop();
    }
  });
});
