// Note windows of the real host: opening with a token, the shared web
// context, token checks, the limit of eight and never-reused numbers.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { startHostEnvironment, waitFor, type AppLaunch, type HostEnvironment } from './harness';

let env: HostEnvironment;
let app: AppLaunch;
beforeAll(async () => {
  env = await startHostEnvironment();
  app = await env.launch();
  await waitFor(
    () => app.exec<boolean>(`return document.documentElement.hasAttribute('data-kavra-desktop');`),
    {
      message: 'the title bar to mount',
    },
  );
});
afterAll(async () => {
  await env?.dispose();
});

const token = (n: number) => `0000000${n}-1b2c-4d3e-8f40-123456789abc`;
const notePage = (t: string) => `kavra://localhost/index.html?kavra-window=${t}`;

test("a note window opens on the page with its token and shares the main window's web context", async () => {
  const mainHandle = await app.client.getWindowHandle();
  expect(await app.invoke('kavra_new_window', { token: token(1) })).toEqual({ ok: true, value: 'note-1' });
  await waitFor(async () => (await app.xWindows()).length === 2, { message: 'the note window to be mapped' });
  expect((await app.xWindows()).map((w) => [w.label, w.title]).sort()).toEqual([
    ['main', 'Quib Read'],
    ['note-1', 'Quib Read'],
  ]);

  await app.switchToWindow((url) => url === notePage(token(1)));
  await waitFor(
    () => app.exec<boolean>(`return document.documentElement.hasAttribute('data-kavra-desktop');`),
    {
      message: "the note window's title bar",
    },
  );
  expect(await app.exec('return [window.innerWidth, window.innerHeight]')).toEqual([1100, 760]);
  // A note window is a full application window: it may control its own frame.
  expect(await app.invoke('kavra_window', { action: 'state' })).toEqual({
    ok: true,
    value: { maximized: false },
  });
  await app.exec(`window.__heard = [];
    new BroadcastChannel('kavra-e2e-shared').onmessage = (event) => window.__heard.push(event.data);`);

  await app.client.switchToWindow(mainHandle);
  await app.exec(`new BroadcastChannel('kavra-e2e-shared').postMessage('from main');`);
  await app.switchToWindow((url) => url === notePage(token(1)));
  await waitFor(async () => (await app.exec<string[]>('return window.__heard;')).length === 1, {
    message: 'the broadcast from the main window',
  });
  expect(await app.exec('return window.__heard;')).toEqual(['from main']);
  await app.client.switchToWindow(mainHandle);
});

test('bad tokens are refused and open nothing', async () => {
  const cases: Array<[unknown, string]> = [
    [token(1).slice(1), 'Invalid window capability'],
    [`${token(1)}0`, 'Invalid window capability'],
    [token(1).replace('b', 'g'), 'Invalid window capability'],
    [token(1).replace('-', '_'), 'Invalid window capability'],
    [36, 'Invalid arguments for kavra_new_window: the argument "token" must be a string.'],
  ];
  for (const [bad, message] of cases) {
    expect(await app.invoke('kavra_new_window', { token: bad })).toEqual({ ok: false, message });
  }
  expect(await app.xWindows()).toHaveLength(2);
});

test('eight note windows at most; numbers are never reused', async () => {
  for (let n = 2; n <= 8; n += 1) {
    expect(await app.invoke('kavra_new_window', { token: token(n) })).toEqual({
      ok: true,
      value: `note-${n}`,
    });
  }
  expect(await app.invoke('kavra_new_window', { token: token(9) })).toEqual({
    ok: false,
    message: 'Up to eight note windows can be open at once',
  });
  await waitFor(async () => (await app.xWindows()).length === 9, { message: 'nine windows to be mapped' });

  // Closing note-1 frees a place; the next window is note-9, not note-1 again.
  const mainHandle = await app.client.getWindowHandle();
  await app.switchToWindow((url) => url === notePage(token(1)));
  // Started after the script has answered: the driver may lose the answer of
  // a page that goes away; the window disappearing is what counts.
  await app
    .exec(
      `setTimeout(() => window.__KAVRA_HOST__.invoke('kavra_window', { action: 'close' }), 200); return true;`,
    )
    .catch(() => undefined);
  await waitFor(async () => !(await app.xWindows()).some((w) => w.label === 'note-1'), {
    message: 'note-1 to close',
  });
  await app.client.switchToWindow(mainHandle);
  expect(await app.invoke('kavra_new_window', { token: token(9) })).toEqual({ ok: true, value: 'note-9' });
  await waitFor(async () => (await app.xWindows()).some((w) => w.label === 'note-9'), { message: 'note-9' });
  await app.switchToWindow((url) => url === notePage(token(9)));
  expect(await app.client.getUrl()).toBe(notePage(token(9)));
});
