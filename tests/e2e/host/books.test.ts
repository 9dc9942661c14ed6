// Books decoded in workers, in the real host: the comic archive decoder and
// the Kindle parser load from the embedded assets under the application's
// content-security policy, and the books they give open and turn pages.
import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  dropFile,
  openListedBook,
  startHostEnvironment,
  waitFor,
  type AppLaunch,
  type HostEnvironment,
} from './harness';

const CORPUS = resolve(__dirname, '../../..', process.env.QUIB_CORPUS ?? '../shared/corpus');
const present = existsSync(resolve(CORPUS, 'MANIFEST.tsv'));
if (!present) console.warn(`Host book tests skipped: no sample corpus at ${CORPUS}.`);

let env: HostEnvironment;
beforeAll(async () => {
  if (present) env = await startHostEnvironment();
});
afterAll(async () => {
  await env?.dispose();
});

interface Shown {
  position: string;
  footer: string;
  alert: string;
  /** Decoded pictures on show: a comic page, or a Kindle book's illustrations. */
  pictures: number;
  text: string;
}

function shown(app: AppLaunch): Promise<Shown> {
  return app.exec<Shown>(`
    const surface = document.querySelector('.kavra-reading-surface, .kavra-comic-surface');
    const pictures = surface ? [...surface.querySelectorAll('img')].filter((img) => img.complete && img.naturalWidth > 0) : [];
    return {
      position: document.querySelector('.kavra-reading-position')?.textContent ?? '',
      footer: document.querySelector('.kavra-reader-footer')?.textContent ?? '',
      alert: [...document.querySelectorAll('[role="alert"]')].map((el) => el.textContent).join(' '),
      pictures: pictures.length,
      text: (surface?.textContent ?? '').slice(0, 2000),
    };`);
}

async function importAndOpen(app: AppLaunch, corpusPath: string, title: string): Promise<void> {
  const name = corpusPath.slice(corpusPath.lastIndexOf('/') + 1);
  await dropFile(app, name, readFileSync(resolve(CORPUS, corpusPath)), 'application/octet-stream');
  await openListedBook(app, title).catch(async (error: Error) => {
    const status = await app.exec<string>(
      `return document.querySelector('.kavra-library')?.textContent ?? '';`,
    );
    throw new Error(`${error.message}; the library shows ${status.slice(0, 500)}`);
  });
}

async function next(app: AppLaunch): Promise<void> {
  await waitFor(
    () =>
      app.exec<boolean>(`return document.querySelector('button[aria-label="Next"]')?.disabled === false;`),
    { message: 'Next to be available' },
  );
  await app.exec(`document.querySelector('button[aria-label="Next"]').click();`);
}

async function reach(app: AppLaunch, check: (now: Shown) => boolean, message: string): Promise<Shown> {
  let last: Shown | undefined;
  await waitFor(
    async () => {
      last = await shown(app);
      return check(last);
    },
    { timeoutMs: 30_000, message },
  ).catch((error: Error) => {
    throw new Error(`${error.message}; it shows ${JSON.stringify(last)}`);
  });
  return last as Shown;
}

describe.skipIf(!present)('books decoded in workers, in the desktop host', () => {
  test('a RAR comic dropped on the window opens and turns its pages', async () => {
    const app = await env.launch();
    try {
      await importAndOpen(app, 'comic/gen-rar5-3pages.cbr', 'gen-rar5-3pages');
      const first = await reach(app, (s) => s.position === 'Page 1 of 3' && s.pictures === 1, 'page 1');
      expect(first.alert).toBe('');
      await next(app);
      await reach(app, (s) => s.position === 'Page 2 of 3' && s.pictures === 1, 'page 2');
    } finally {
      await app.quit();
    }
  });

  test('a KF8 book dropped on the window opens as text and turns its chapters', async () => {
    const app = await env.launch();
    try {
      await importAndOpen(app, 'mobi/gen-kindlegen-dukkehjem-combo-named.azw3', 'Et dukkehjem');
      const first = await reach(
        app,
        (s) => s.position === 'Section 1 of 6' && /\w{4,}/.test(s.text),
        'chapter 1',
      );
      expect(first.alert).toBe('');
      expect(first.footer).toContain('AZW3 · 6 chapters');
      await next(app);
      await reach(
        app,
        (s) => s.position === 'Section 2 of 6' && s.text.includes('bokselskap.no'),
        'chapter 2',
      );
    } finally {
      await app.quit();
    }
  });
});
