// Marks in the real host: a passage highlighted and given a note is painted
// again, note and all, after the executable is closed and started again.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  bookButton,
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

const TITLE = 'marked-tale';
const PASSAGE = 'Sentence 12 follows the river past the mill.';
const NOTE = 'Where the lantern was left';

function tale(): string {
  const parts: string[] = [];
  for (let i = 0; parts.join('').length < 20_000; i++) {
    parts.push(`Sentence ${i} follows the river past the mill.${i % 5 === 4 ? '\n\n' : ' '}`);
  }
  return parts.join('');
}

async function openBook(app: AppLaunch): Promise<void> {
  const open = bookButton(TITLE);
  await waitFor(() => app.exec<boolean>(`return ${open} !== null;`), {
    message: 'the book to be listed',
  });
  await app.exec(`${open}.click();`);
  await waitFor(
    () =>
      app.exec<boolean>(
        `return /Sentence 12/.test(document.querySelector('.kavra-reading-text')?.textContent ?? '');`,
      ),
    { message: 'the book to open' },
  );
}

/** The painted highlight's text, and the notes the marks panel shows. */
function marksShown(app: AppLaunch): Promise<{ painted: string; notes: string[]; footer: string }> {
  return app.exec(`
    return {
      painted: [...document.querySelectorAll('mark[data-reader-mark="highlight"]')].map((m) => m.textContent).join(''),
      notes: [...document.querySelectorAll('.kavra-mark-note textarea')].map((t) => t.value),
      footer: document.querySelector('.kavra-reader-footer')?.textContent ?? '',
    };`);
}

describe('marks in the desktop host', () => {
  test('a highlight and its note are there after a restart', async () => {
    const first = await env.launch();
    try {
      await waitFor(() => first.exec<boolean>(`return document.querySelector('.kavra-library') !== null;`), {
        message: 'the library to show',
      });
      await dropTextFile(first, `${TITLE}.txt`, tale());
      await openBook(first);
      await first.exec(
        `const [passage] = arguments;
         const text = document.querySelector('.kavra-reading-text');
         const walker = document.createTreeWalker(text, NodeFilter.SHOW_TEXT);
         for (let node = walker.nextNode(); node; node = walker.nextNode()) {
           const at = node.data.indexOf(passage);
           if (at < 0) continue;
           const range = document.createRange();
           range.setStart(node, at);
           range.setEnd(node, at + passage.length);
           getSelection().removeAllRanges();
           getSelection().addRange(range);
           break;
         }
         document.querySelector('button[aria-label="Highlight selection"]').click();`,
        PASSAGE,
      );
      await waitFor(async () => (await marksShown(first)).painted === PASSAGE, {
        message: 'the passage to be painted',
      });
      await first.exec(`
        document.querySelector('button[aria-label="Saved places & highlights"]').click();`);
      await waitFor(
        () => first.exec<boolean>(`return !!document.querySelector('.kavra-mark-note textarea');`),
        {
          message: 'the marks panel',
        },
      );
      await first.exec(
        `const area = document.querySelector('.kavra-mark-note textarea');
         area.value = arguments[0];
         area.dispatchEvent(new Event('input', { bubbles: true }));`,
        NOTE,
      );
      await waitFor(
        async () => (await marksShown(first)).footer.includes('Your reading stays on this device'),
        {
          timeoutMs: 20_000,
          message: 'the note to be saved',
        },
      );
      await closeMainWindow(first);
    } finally {
      await first.quit();
    }

    const second = await env.launch();
    try {
      await openBook(second);
      await waitFor(async () => (await marksShown(second)).painted === PASSAGE, {
        message: 'the highlight to be painted again',
      }).catch(async (error: Error) => {
        throw new Error(`${error.message}; it shows ${JSON.stringify(await marksShown(second))}`);
      });
      await second.exec(`document.querySelector('button[aria-label="Saved places & highlights"]').click();`);
      await waitFor(async () => (await marksShown(second)).notes.length === 1, {
        message: 'the marks panel',
      });
      expect((await marksShown(second)).notes).toEqual([NOTE]);
    } finally {
      await second.quit();
    }
  });
});
