// Files in and out of the desktop app through the system's own dialogs: a
// book's original file saved where the user chooses (and a cancelled save
// reported as not saved), a folder chosen in a real folder chooser whose
// books import, and the book-type filter of the import chooser. Titles in
// Japanese render with real glyphs.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  choosePath,
  closeMainWindow,
  dialogGone,
  dropFile,
  nativeDialog,
  startHostEnvironment,
  systemClose,
  waitFor,
  xdotool,
  xGeometry,
  xWindowsOf,
  type AppLaunch,
  type HostEnvironment,
} from './harness';

const repo = fileURLToPath(new URL('../../..', import.meta.url));
const corpus = resolve(repo, process.env.QUIB_CORPUS ?? '../shared/corpus');
const JAPANESE = resolve(corpus, 'epub/idpf-kusamakura-japanese-vertical.epub');
const SMALL_PDF = resolve(corpus, 'pdf/pdfjs-tracemonkey.pdf');

let env: HostEnvironment;
beforeAll(async () => {
  env = await startHostEnvironment();
});
afterAll(async () => {
  await env?.dispose();
});

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

const statusLine = (app: AppLaunch) =>
  app.exec<string>(`return document.querySelector('.kavra-import-status')?.textContent ?? '';`);

async function saveOriginal(app: AppLaunch, title: string): Promise<void> {
  await app.exec(
    `document.querySelector(arguments[0]).click();`,
    `button[aria-label="More info about ${title}"]`,
  );
  const save = `//aside[@aria-label="Book details"]//button[normalize-space()="Save original file"]`;
  const button = await waitFor(async () => (await app.client.findElements('xpath', save))[0], {
    message: 'the Save original file button',
  });
  await app.client.elementClick(Object.values(button)[0] as string);
}

describe('files through the desktop dialogs', () => {
  test('a book saved through the Save dialog lands where chosen and the status line says where; a cancelled save is reported as not saved', async () => {
    const app = await env.launch();
    try {
      const body = 'The miller kept a diary of the river.\n\nIt rose in spring.';
      await dropFile(app, 'Diary.txt', new TextEncoder().encode(body), 'text/plain');
      await waitFor(async () => (await statusLine(app)).includes('1 book imported.'), {
        message: 'the import',
      });
      const folder = join(env.home, 'Saved books');
      mkdirSync(folder, { recursive: true });
      const target = join(folder, 'Diary copy.txt');

      await saveOriginal(app, 'Diary');
      await choosePath(env.desktop, await nativeDialog(env.desktop, 'Save File'), target);
      await waitFor(async () => (await statusLine(app)).includes(`Saved to ${target}.`), {
        message: 'the saved notice',
      }).catch(async (error: Error) => {
        throw new Error(`${error.message}; the status line says ${JSON.stringify(await statusLine(app))}`);
      });
      expect(readFileSync(target, 'utf8')).toBe(body);

      await saveOriginal(app, 'Diary');
      const second = await nativeDialog(env.desktop, 'Save File');
      await xdotool(env.desktop, 'windowactivate', '--sync', second);
      await xdotool(env.desktop, 'key', 'Escape');
      await dialogGone(env.desktop, second);
      await waitFor(async () => (await statusLine(app)).includes('Diary.txt was not saved.'), {
        message: 'the not-saved notice',
      });
    } finally {
      await app.quit();
    }
  }, 180_000);

  test.skipIf(!existsSync(SMALL_PDF))(
    "Settings › Choose folder opens a folder chooser, and the chosen folder's books import (needs the corpus)",
    async () => {
      const shelf = join(env.home, 'Shelf');
      mkdirSync(join(shelf, 'Older'), { recursive: true });
      writeFileSync(join(shelf, 'river-notes.md'), '# River notes\n\nThe water was high.');
      writeFileSync(join(shelf, 'Older', 'tracemonkey.pdf'), readFileSync(SMALL_PDF));
      writeFileSync(join(shelf, 'readme.dat'), 'not a book');

      // A driven window never shows a file chooser (the engine answers it for
      // the driver), so the places to click are measured in a driven run and
      // clicked with the pointer in a run of the executable on its own.
      const measuring = await env.launch();
      let settingsAt: { x: number; y: number };
      let chooseAt: { x: number; y: number };
      try {
        await waitFor(() => measuring.exec<boolean>(`return !!document.querySelector('.kavra-library');`), {
          timeoutMs: 60_000,
          message: 'the library',
        });
        const centre = (selector: string) =>
          measuring.exec<{ x: number; y: number }>(
            `const r = document.querySelector(arguments[0]).getBoundingClientRect();
             return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`,
            selector,
          );
        settingsAt = await centre('button[aria-label="Settings"]');
        await measuring.exec(`document.querySelector('button[aria-label="Settings"]').click();`);
        await waitFor(
          () => measuring.exec<boolean>(`return !!document.querySelector('[data-folder-input]');`),
          {
            message: 'the settings page',
          },
        );
        chooseAt = await measuring.exec<{ x: number; y: number }>(`
          const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Choose folder');
          const r = button.getBoundingClientRect();
          return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`);
        await closeMainWindow(measuring);
      } finally {
        await measuring.quit();
      }

      const direct = env.launchDirect({ QUIB_TRACE: '1' });
      try {
        await waitFor(() => direct.stderr().includes('kavra-titlebar-ready'), {
          timeoutMs: 30_000,
          message: 'the window to start',
        });
        const main = await waitFor(
          async () => (await xWindowsOf(direct.pid, env.desktop)).find((w) => w.label === 'main'),
          { message: 'the main window' },
        );
        const at = await xGeometry(main.id, env.desktop);
        const click = async (point: { x: number; y: number }) => {
          await xdotool(env.desktop, 'mousemove', '--sync', String(at.x + point.x), String(at.y + point.y));
          await xdotool(env.desktop, 'click', '1');
        };
        // Time for the vault to open and the library to show.
        await sleep(10_000);
        await click(settingsAt);
        await sleep(1_500);
        await click(chooseAt);
        const chooser = await nativeDialog(env.desktop, 'Choose a Folder');
        await choosePath(env.desktop, chooser, shelf, { select: true });
        await dialogGone(env.desktop, chooser);
        // The import runs and is stored before the window closes on the system's request.
        await sleep(15_000);
        await xdotool(env.desktop, 'windowactivate', '--sync', main.id).catch(() => undefined);
        await systemClose(main.id, env.desktop);
        await waitFor(() => !direct.running(), { timeoutMs: 30_000, message: 'the app to close' });
      } finally {
        await direct.stop();
      }

      const check = await env.launch();
      try {
        const listed = await waitFor(
          async () => {
            const titles = await check.exec<string[]>(
              `return [...new Set([...document.querySelectorAll('.kavra-book-sidebar-entry .kavra-book-title')].map((t) => t.textContent))].sort();`,
            );
            return titles.includes('river-notes') && titles.includes('tracemonkey') ? titles : undefined;
          },
          { timeoutMs: 30_000, message: "the folder's books in the library" },
        );
        // Titles are the file names, from the folder and its subfolder; the file that is not a book is left out.
        expect(listed).not.toContain('readme');
      } finally {
        await check.quit();
      }
    },
    300_000,
  );

  test('"Import books" opens a file chooser that filters on the book types, with "All files" beside', async () => {
    // Measured in a driven run; a driven window never shows a chooser.
    const measuring = await env.launch();
    let importAt: { x: number; y: number };
    try {
      importAt = await waitFor(
        () =>
          measuring.exec<{ x: number; y: number } | false>(`
            const button = document.querySelector('.kavra-library-toolbar button');
            if (!button) return false;
            const r = button.getBoundingClientRect();
            return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`),
        { timeoutMs: 60_000, message: 'the "Import books" button' },
      );
      await closeMainWindow(measuring);
    } finally {
      await measuring.quit();
    }

    const direct = env.launchDirect({ QUIB_TRACE: '1' });
    try {
      await waitFor(() => direct.stderr().includes('kavra-titlebar-ready'), {
        timeoutMs: 30_000,
        message: 'the window to start',
      });
      const main = await waitFor(
        async () => (await xWindowsOf(direct.pid, env.desktop)).find((w) => w.label === 'main'),
        { message: 'the main window' },
      );
      const at = await xGeometry(main.id, env.desktop);
      // Time for the vault to open and the library to show.
      await sleep(10_000);
      await xdotool(env.desktop, 'mousemove', '--sync', String(at.x + importAt.x), String(at.y + importAt.y));
      await xdotool(env.desktop, 'click', '1');
      const chooser = await nativeDialog(env.desktop, 'Choose Files');
      const line = direct
        .stderr()
        .split('\n')
        .find((l) => l.startsWith('quib-read: file chooser filters '));
      // The input's accept list, each extension in either letter case, then everything.
      expect(line).toMatch(/^quib-read: file chooser filters Supported books: \*\.\[pP\]\[dD\]\[fF\] /);
      for (const ext of ['[eE][pP][uU][bB]', '[fF][bB]2', '[cC][bB][zZ]', '[mM][dD]', '[dD][oO][cC][xX]'])
        expect(line).toContain(` *.${ext}`);
      expect(line).toMatch(/ \| All files: \*$/);
      await xdotool(env.desktop, 'windowactivate', '--sync', chooser);
      await xdotool(env.desktop, 'key', 'Escape');
      await dialogGone(env.desktop, chooser);
      await systemClose(main.id, env.desktop);
      await waitFor(() => !direct.running(), { timeoutMs: 30_000, message: 'the app to close' });
    } finally {
      await direct.stop();
    }
  }, 180_000);

  test.skipIf(!existsSync(JAPANESE))(
    "a Japanese book's title renders with real glyphs, not the missing-glyph box (needs the corpus)",
    async () => {
      const app = await env.launch();
      try {
        await dropFile(app, 'kusamakura.epub', readFileSync(JAPANESE), 'application/epub+zip');
        const title = await waitFor(
          () =>
            app.exec<string | false>(`
              const button = document.querySelector('.kavra-book-sidebar-entry .kavra-book-title');
              const text = button?.textContent ?? '';
              return /[\\u3040-\\u30ff\\u4e00-\\u9fff]/.test(text) ? text.trim() : false;`),
          { timeoutMs: 60_000, message: 'the Japanese title in the library' },
        );
        // The title drawn in the font the list uses, beside the same number of
        // characters no font has (private use): equal drawings mean boxes.
        const compared = await app.exec<{ same: boolean; inked: boolean; font: string }>(
          `const button = document.querySelector('.kavra-book-sidebar-entry .kavra-book-title');
           const style = getComputedStyle(button);
           const font = style.fontWeight + ' 32px ' + style.fontFamily;
           const draw = (text) => {
             const canvas = document.createElement('canvas');
             canvas.width = 64 * text.length; canvas.height = 64;
             const ctx = canvas.getContext('2d');
             ctx.font = font; ctx.fillStyle = '#000'; ctx.textBaseline = 'top';
             ctx.fillText(text, 4, 8);
             return ctx.getImageData(0, 0, canvas.width, canvas.height).data;
           };
           const title = [...arguments[0]].filter((c) => /[\\u3040-\\u30ff\\u4e00-\\u9fff]/.test(c)).slice(0, 4).join('');
           const real = draw(title);
           const missing = draw('\\ue000'.repeat([...title].length));
           let same = true, inked = false;
           for (let i = 3; i < real.length; i += 4) {
             if (real[i] !== missing[i]) same = false;
             if (real[i] > 0) inked = true;
           }
           return { same, inked, font };`,
          title,
        );
        expect(compared.inked, `the title drawn in ${compared.font}`).toBe(true);
        expect(compared.same, `the title drawn in ${compared.font} looks like missing glyphs`).toBe(false);
        if (process.env.QUIB_SHOTS)
          writeFileSync(
            join(process.env.QUIB_SHOTS, 'japanese-title.png'),
            Buffer.from(await app.client.takeScreenshot(), 'base64'),
          );
      } finally {
        await app.quit();
      }
    },
    180_000,
  );
});
