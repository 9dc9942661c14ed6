// A book in a window of its own in the real host: "Open in new window" from
// the tab's menu opens a second host window on the book without asking for
// the passphrase of a protected vault; the place read there is stored, and
// after both windows are closed and the app is started again the book opens
// at that place.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  dropTextFile,
  openListedBook,
  screenPoint,
  startHostEnvironment,
  waitFor,
  xdotool,
  type AppLaunch,
  type HostEnvironment,
} from './harness';

const PASS = 'evenings with a good book';
const TITLE = 'river-tale';

let env: HostEnvironment;
beforeAll(async () => {
  env = await startHostEnvironment();
});
afterAll(async () => {
  await env?.dispose();
});

function tale(): string {
  const parts: string[] = [];
  for (let i = 0; parts.join('').length < 250_000; i++) {
    parts.push(`Sentence ${i} follows the river past the mill.${i % 5 === 4 ? '\n\n' : ' '}`);
  }
  return parts.join('');
}

/** The element the XPath finds first, as WebDriver names it. */
async function element(app: AppLaunch, xpath: string, message: string): Promise<string> {
  const found = await waitFor(async () => (await app.client.findElements('xpath', xpath))[0], {
    timeoutMs: 30_000,
    message,
  });
  return Object.values(found)[0] as string;
}

/** Types into the field whose label reads `label` (inside `scope`, an XPath), as a user would. */
async function typeInto(app: AppLaunch, scope: string, label: string, text: string): Promise<void> {
  const field = await element(
    app,
    `${scope}//label[.//span[normalize-space()=${JSON.stringify(label)}]]//input`,
    `the field ${label}`,
  );
  await app.client.elementClear(field);
  await app.client.elementSendKeys(field, text);
}

async function clickButton(app: AppLaunch, scope: string, name: string): Promise<void> {
  const button = await element(
    app,
    `${scope}//button[normalize-space()=${JSON.stringify(name)} or @aria-label=${JSON.stringify(name)}]`,
    `the button ${name}`,
  );
  await app.client.elementClick(button);
}

const unlocked = (app: AppLaunch) =>
  app.exec<boolean>(`return document.querySelector('nav[aria-label="Workspace tools"]') !== null;`);
const lockScreen = (app: AppLaunch) =>
  app.exec<boolean>(`return document.querySelector('input[name="passphrase"]') !== null;`);
const position = (app: AppLaunch) =>
  app.exec<string>(`return document.querySelector('.kavra-reading-position')?.textContent ?? '';`);
const heading = (app: AppLaunch) =>
  app.exec<string>(`return document.querySelector('h1.kavra-book-header-title')?.textContent ?? '';`);

async function unlock(app: AppLaunch): Promise<void> {
  await waitFor(() => lockScreen(app), { timeoutMs: 30_000, message: 'the lock screen' });
  await typeInto(app, '', 'Passphrase', PASS);
  await clickButton(app, '', 'Unlock your space');
  await waitFor(() => unlocked(app), { timeoutMs: 30_000, message: 'the vault to open' });
}

/** Settings › Password protection on, with a new passphrase; the vault locks and is opened again. */
async function protect(app: AppLaunch): Promise<void> {
  await clickButton(app, '//nav[@aria-label="Workspace tools"]', 'Settings');
  const toggle = await element(app, '//input[@id="kavra-privacy-switch"]', 'the Password protection switch');
  await app.client.elementClick(toggle);
  const prompt = '//*[@role="dialog"][.//h2[normalize-space()="Turn on password protection"]]';
  await typeInto(app, prompt, 'New passphrase', PASS);
  await typeInto(app, prompt, 'Repeat passphrase', PASS);
  await clickButton(app, prompt, 'Continue');
  await unlock(app);
}

/** Reads on with the Next button until the section shows, and waits until the place is stored. */
async function readTo(app: AppLaunch, section: number): Promise<void> {
  for (let step = 0; step < 4; step++) {
    const now = Number(/Section (\d+)/.exec(await position(app))?.[1]);
    if (now === section) break;
    await waitFor(
      () =>
        app.exec<boolean>(`return document.querySelector('button[aria-label="Next"]')?.disabled === false;`),
      { timeoutMs: 30_000, message: 'Next to be available' },
    );
    await app.exec(`document.querySelector('button[aria-label="Next"]').click();`);
    await waitFor(async () => (await position(app)) === `Section ${now + 1} of 3`, {
      timeoutMs: 30_000,
      message: `section ${now + 1} to show`,
    });
  }
  await waitFor(
    () =>
      app.exec<boolean>(
        `return (document.querySelector('.kavra-reader-footer')?.textContent ?? '').includes('Your reading stays on this device');`,
      ),
    { timeoutMs: 20_000, message: 'the place to be saved' },
  );
}

describe('a book in a window of its own', () => {
  test('"Open in new window" opens the book unlocked in a second window; its place is kept across a restart', async () => {
    const first = await env.launch();
    let main = '';
    try {
      await waitFor(() => unlocked(first), { timeoutMs: 60_000, message: 'the vault to open' });
      await waitFor(() => first.exec<boolean>(`return document.querySelector('.kavra-library') !== null;`), {
        timeoutMs: 60_000,
        message: 'the library',
      });
      await dropTextFile(first, `${TITLE}.txt`, tale());
      await protect(first);
      await openListedBook(first, TITLE);
      await waitFor(async () => (await position(first)) === 'Section 1 of 3', {
        message: 'the book to open',
      });
      main = await first.client.getWindowHandle();

      // The tab's own menu, opened as a right click would.
      await element(first, `//*[@role="tab"][normalize-space()="${TITLE}"]`, 'the book tab');
      const at = await first.exec<{ x: number; y: number }>(
        `const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.trim() === arguments[0]);
         const r = tab.getBoundingClientRect();
         return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`,
        TITLE,
      );
      await first.client.performActions([
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', origin: 'viewport', x: at.x, y: at.y },
            { type: 'pointerDown', button: 2 },
            { type: 'pointerUp', button: 2 },
          ],
        },
      ]);
      await first.client.releaseActions();
      const item = await element(
        first,
        '//*[@role="menuitem"][normalize-space()="Open in new window"]',
        'the menu item',
      );
      await first.client.elementClick(item);

      const bookWindow = await waitFor(
        async () => (await first.client.getWindowHandles()).find((handle) => handle !== main),
        { timeoutMs: 30_000, message: 'a second window' },
      );
      await first.client.switchToWindow(bookWindow);
      await waitFor(async () => (await heading(first)) === TITLE, {
        timeoutMs: 60_000,
        message: 'the book in the new window',
      }).catch(async (error: Error) => {
        throw new Error(
          `${error.message}; the window shows ${await first.exec('return document.body.innerText.slice(0, 300);')}`,
        );
      });
      // Opened on the key the first window handed over: no passphrase was asked.
      expect(await lockScreen(first)).toBe(false);
      const labels = (await first.xWindows()).map((w) => w.label).sort();
      expect(labels).toEqual(['main', 'note-1']);
      const address = new URL(await first.client.getUrl());
      expect(address.searchParams.get('kavra-window')).toBeNull();
      expect(address.searchParams.get('kavra-session')).toMatch(/^[a-f0-9-]{36}$/);

      await readTo(first, 3);

      // Both windows close as a user closes them: the book window first.
      const windows = await first.xWindows();
      await first.systemClose(windows.find((w) => w.label === 'note-1')!.id);
      await waitFor(async () => (await first.xWindows()).every((w) => w.label !== 'note-1'), {
        message: 'the book window to close',
      });
      await first.client.switchToWindow(main);
      // The first window still has the vault open, on the same session.
      expect(await unlocked(first)).toBe(true);
      await first.systemClose((await first.xWindows()).find((w) => w.label === 'main')!.id);
      await waitFor(() => !first.running(), { timeoutMs: 20_000, message: 'the app to end' });
    } finally {
      await first.quit();
    }

    const again = await env.launch();
    try {
      await unlock(again);
      await openListedBook(again, TITLE);
      await waitFor(async () => (await position(again)) === 'Section 3 of 3', {
        timeoutMs: 30_000,
        message: 'the book to open where the book window left it',
      }).catch(async (error: Error) => {
        throw new Error(`${error.message}; it shows ${await position(again)}`);
      });
    } finally {
      await again.quit();
    }
  }, 300_000);

  test('a book tab dragged out of the window moves to a window of its own', async () => {
    const app = await env.launch();
    try {
      await unlock(app);
      await openListedBook(app, TITLE);
      await waitFor(async () => (await heading(app)) === TITLE, { message: 'the book to open' });
      const main = await app.client.getWindowHandle();
      const tab = `[...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.trim() === ${JSON.stringify(TITLE)})`;
      const at = await app.exec<{ x: number; y: number }>(
        `const r = ${tab}.getBoundingClientRect(); return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`,
      );
      // Pressed on the tab and carried down past the window's bottom edge, as a hand would.
      const from = await screenPoint(app, env.desktop, at);
      await xdotool(env.desktop, 'mousemove', '--sync', String(from.x), String(from.y));
      await xdotool(env.desktop, 'mousedown', '1');
      try {
        for (let step = 1; step <= 20; step++) {
          await new Promise((r) => setTimeout(r, 50));
          await xdotool(env.desktop, 'mousemove', String(from.x + step * 3), String(from.y + step * 40));
        }
        await new Promise((r) => setTimeout(r, 300));
      } finally {
        await xdotool(env.desktop, 'mouseup', '1');
      }

      const bookWindow = await waitFor(
        async () => (await app.client.getWindowHandles()).find((handle) => handle !== main),
        { timeoutMs: 30_000, message: 'a window for the dragged tab' },
      );
      // The tab left the first window.
      await waitFor(async () => !(await app.exec<boolean>(`return !!${tab};`)), {
        message: 'the tab to leave the first window',
      });
      await app.client.switchToWindow(bookWindow);
      await waitFor(async () => (await heading(app)) === TITLE, {
        timeoutMs: 60_000,
        message: 'the book in the new window',
      });
      expect(await lockScreen(app)).toBe(false);
    } finally {
      await app.quit();
    }
  }, 300_000);
});
