// What comes back after a restart of the real host: the main window's size,
// place and maximised state (remembered in the user's configuration folder).
import { execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  closeMainWindow,
  startHostEnvironment,
  waitFor,
  xGeometry,
  xState,
  type AppLaunch,
  type HostEnvironment,
} from './harness';

const run = promisify(execFile);

let env: HostEnvironment;
beforeAll(async () => {
  env = await startHostEnvironment();
});
afterAll(async () => {
  await env?.dispose();
});

async function mainWindow(app: AppLaunch) {
  const main = await waitFor(async () => (await app.xWindows()).find((w) => w.label === 'main'), {
    message: 'the main window to be listed',
  });
  await waitFor(
    () => app.exec<boolean>(`return document.documentElement.hasAttribute('data-kavra-desktop');`),
    {
      message: 'the title bar to mount',
    },
  );
  return main;
}

const pageSize = (app: AppLaunch) => app.exec<number[]>('return [innerWidth, innerHeight];');

describe('the main window after a restart', () => {
  test('comes back at the size and place it was left, and maximised when it was', async () => {
    const first = await env.launch();
    const window = await mainWindow(first);
    await run('wmctrl', ['-i', '-r', window.id, '-e', '0,120,80,900,640'], { env: env.desktop.env });
    await waitFor(async () => (await pageSize(first)).join() === '900,640', {
      message: 'the page to see the new size',
    });
    const left = await xGeometry(window.id, env.desktop);
    await closeMainWindow(first);
    const memory = join(env.home, '..', 'config', 'app.quib.read', 'window.conf');
    expect(existsSync(memory)).toBe(true);
    expect(readFileSync(memory, 'utf8')).toContain('maximized=false');

    const second = await env.launch();
    const again = await mainWindow(second);
    await waitFor(async () => (await pageSize(second)).join() === '900,640', {
      message: 'the remembered size',
    });
    expect(await xGeometry(again.id, env.desktop)).toEqual(left);
    expect(await second.invoke('kavra_window', { action: 'toggle-maximize' })).toEqual({
      ok: true,
      value: { maximized: true },
    });
    await closeMainWindow(second);

    const third = await env.launch();
    const maximised = await mainWindow(third);
    await waitFor(async () => (await xState(maximised.id, env.desktop)).includes('MAXIMIZED'), {
      message: 'the window to open maximised',
    });
    expect(await third.invoke('kavra_window', { action: 'state' })).toEqual({
      ok: true,
      value: { maximized: true },
    });
    // Restoring gives back the size it had before it was maximised.
    await third.invoke('kavra_window', { action: 'toggle-maximize' });
    await waitFor(async () => (await pageSize(third)).join() === '900,640', {
      message: 'the size from before maximising',
    });
    await third.quit();
  });
});
