// What comes back after a restart of the real host: the main window's size,
// place and maximised state (remembered in the user's configuration folder),
// and the tabs and panes that were open (kept in the vault).
import { execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  closeMainWindow,
  dropFile,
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

describe('the workspace after a restart', () => {
  /** The tab titles of each reading pane, the selected one marked with a star. */
  const panes = (app: AppLaunch) =>
    app.exec<string[][]>(`
      return [...document.querySelectorAll('.kavra-reading-pane')].map((pane) =>
        [...pane.querySelectorAll('[role="tab"]')].map(
          (tab) => tab.textContent.trim() + (tab.getAttribute('aria-selected') === 'true' ? '*' : ''),
        ),
      );`);
  /** Opens a book from the collection shown in pane `pane` (0-based). */
  const openIn = (app: AppLaunch, pane: number, title: string) =>
    waitFor(
      () =>
        app.exec<boolean>(
          `const [pane, title] = arguments;
           const root = document.querySelectorAll('.kavra-reading-pane')[pane];
           const button = [...(root?.querySelectorAll('button') ?? [])].find((b) =>
             b.textContent.replace(/\\s+/g, ' ').trim().startsWith('Open book ' + title));
           // As a press would: the button takes the focus (and its pane with
           // it) before the click.
           button?.focus();
           button?.click();
           return !!button;`,
          pane,
          title,
        ),
      { timeoutMs: 30_000, message: `"Open book ${title}" in pane ${pane + 1}` },
    );

  test('reopens the tabs and panes that were open, each book in its pane', async () => {
    const first = await env.launch();
    await mainWindow(first);
    const encode = (text: string) => new TextEncoder().encode(text);
    await dropFile(first, 'Persuasion.txt', encode('Sir Walter Elliot, of Kellynch Hall.'), 'text/plain');
    await dropFile(first, 'Emma.txt', encode('Emma Woodhouse, handsome, clever, and rich.'), 'text/plain');
    await openIn(first, 0, 'Persuasion');
    await waitFor(async () => (await panes(first)).join('|') === 'Persuasion*', {
      message: 'Persuasion open',
    });
    await waitFor(
      () =>
        first.exec<boolean>(`
          const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Open new pane');
          button?.click();
          return !!button;`),
      { message: 'the "Open new pane" button' },
    );
    await waitFor(async () => (await panes(first)).length === 2, { message: 'a second pane' });
    await openIn(first, 1, 'Emma');
    await waitFor(async () => (await panes(first))[1]?.join() === 'Emma*', {
      message: 'Emma in the second pane',
    });
    // Closing the window saves what the workspace holds before it goes.
    await closeMainWindow(first);

    const second = await env.launch();
    await mainWindow(second);
    const back = await waitFor(
      async () => {
        const now = await panes(second);
        return now.length === 2 ? now : undefined;
      },
      { timeoutMs: 60_000, message: 'the two panes to come back' },
    );
    expect(back).toEqual([['Persuasion*'], ['Emma*']]);
    await waitFor(
      () =>
        second.exec<boolean>(
          `return [...document.querySelectorAll('.kavra-reading-text')].some((t) => t.textContent.includes('Emma Woodhouse'));`,
        ),
      { message: "Emma's text on show" },
    );
    await second.quit();
  }, 180_000);
});
