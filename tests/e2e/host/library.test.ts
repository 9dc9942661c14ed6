// The library in the real host: a book dropped on the window is imported into
// the encrypted vault and is in the library again after the executable restarts.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  openListedBook,
  closeMainWindow,
  dropTextFile,
  startHostEnvironment,
  waitFor,
  type AppLaunch,
  type HostEnvironment,
} from './harness';

let env: HostEnvironment;
beforeAll(async () => {
  env = await startHostEnvironment();
});
afterAll(async () => {
  await env?.dispose();
});

const TITLE = 'Persuasion';
const BODY = 'Sir Walter Elliot, of Kellynch Hall, in Somersetshire, was a man who never took up any book.';

interface LibraryView {
  unlocked: boolean;
  status: string;
  books: string[];
}

function view(app: AppLaunch): Promise<LibraryView> {
  return app.exec<LibraryView>(`
    return {
      unlocked: document.querySelector('.kavra-library') !== null,
      status: document.querySelector('.kavra-import-status')?.textContent ?? '',
      books: [...document.querySelectorAll('ul[aria-label="Books"] .kavra-book-title')].map((el) => el.textContent),
    };`);
}

describe('library in the desktop host', () => {
  test('a book dropped on the window is imported and is there after a restart', async () => {
    const first = await env.launch();
    try {
      await waitFor(async () => (await view(first)).unlocked, { message: 'the library to show' });
      expect((await view(first)).books).toEqual([]);
      await dropTextFile(first, `${TITLE}.txt`, BODY);
      await waitFor(async () => (await view(first)).status === '1 book imported.', {
        message: 'the import to finish',
      });
      expect((await view(first)).books).toEqual([TITLE]);

      // A system close saves before the window goes, as a user's close would.
      await closeMainWindow(first);
    } finally {
      await first.quit();
    }

    const second = await env.launch();
    try {
      await waitFor(async () => (await view(second)).books.length > 0, {
        message: 'the book to be listed after the restart',
      });
      expect((await view(second)).books).toEqual([TITLE]);
      // Its text came through the vault as well, not only its title.
      await openListedBook(second, TITLE);
      const shown = () =>
        second.exec<string>(`return document.querySelector('.kavra-reading-panes')?.innerText ?? '';`);
      await waitFor(async () => (await shown()).includes('Kellynch Hall'), {
        message: 'the book text to show',
      }).catch(async (error: Error) => {
        throw new Error(`${error.message}; the pane shows: ${(await shown()).slice(0, 400)}`);
      });
    } finally {
      await second.quit();
    }
  });
});
