import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import type { Page } from '@playwright/test';
import { corpusDir, engine, expect, openApp, settledVault, storedVault, test } from './fixtures';

interface BookFile {
  name: string;
  mimeType: string;
  buffer: Buffer;
}

const text = (name: string, body: string): BookFile => ({
  name,
  mimeType: name.endsWith('.md') ? 'text/markdown' : 'text/plain',
  buffer: Buffer.from(body),
});

const PERSUASION = text('Persuasion.txt', 'Sir Walter Elliot, of Kellynch Hall, in Somersetshire.');
const WALDEN = text('Walden.md', '# Walden\n\nI went to the woods because I wished to live deliberately.');
const EMMA = text('Emma.txt', 'Emma Woodhouse, handsome, clever, and rich.');
/** Latin-1 bytes that are not UTF-8: the importer refuses the file with a reason. */
const LATIN1 = { name: 'latin1.txt', mimeType: 'text/plain', buffer: Buffer.from([0x63, 0x61, 0x66, 0xe9]) };
const LATIN1_MESSAGE = 'This text uses an unsupported character encoding. Try a UTF-8 or UTF-16 copy.';
const PASS = 'evenings with a good book';

/** Real EPUBs from the sample corpus when it is on this machine, small text books otherwise. */
function batch(): { files: BookFile[]; titles: string[] } {
  const picks = [
    ['epub/idpf-hefty-water-minimal.epub', 'Hefty Water'],
    ['epub/lingo-alice-mimetype-not-first.epub', "Alice's Adventures in Wonderland"],
  ] as const;
  const paths = picks.map(([path]) => join(corpusDir(), path));
  if (paths.every((path) => existsSync(path))) {
    return {
      files: paths.map((path) => ({
        name: basename(path),
        mimeType: 'application/epub+zip',
        buffer: readFileSync(path),
      })),
      titles: picks.map(([, title]) => title),
    };
  }
  return { files: [PERSUASION, WALDEN], titles: ['Persuasion', 'Walden'] };
}

const rail = (page: Page) => page.getByRole('navigation', { name: 'Workspace tools' });
const status = (page: Page) => page.locator('.kavra-import-status');
const rows = (page: Page) => page.getByRole('list', { name: 'Books' }).getByRole('listitem');
const collection = (page: Page) => page.getByRole('region', { name: /^(All books|Bookmarks)$/ }).first();

async function importFiles(page: Page, files: BookFile[]): Promise<void> {
  await page.locator('input[data-import-input]').first().setInputFiles(files);
}

async function openLibrary(page: Page, files: BookFile[] = []): Promise<void> {
  await openApp(page);
  await expect(rail(page).getByRole('button', { name: 'Settings' })).toBeVisible();
  if (files.length === 0) return;
  await importFiles(page, files);
  await expect(status(page)).toHaveText(`${files.length} books imported.`);
}

async function openBook(page: Page, title: string): Promise<void> {
  await collection(page)
    .getByRole('button', { name: `Open book ${title}` })
    .click();
  await expect(page.getByRole('tab', { name: title, selected: true })).toBeVisible();
}

async function showDetails(page: Page, title: string) {
  await collection(page)
    .getByRole('button', { name: `More info about ${title}` })
    .click();
  const details = page.getByRole('complementary', { name: 'Book details' });
  await expect(details.getByRole('heading', { name: title })).toBeVisible();
  return details;
}

test('a batch from the file input lands in the list and the sidebar, a second copy is reported, and a reload keeps them', async ({
  page,
  consoleWatch,
}) => {
  const { files, titles } = batch();
  // Chromium reports the style attributes of EPUB chapters parsed into the
  // converter's inert document against the window's style policy; nothing is
  // applied or lost by it, so only that report is let through here.
  consoleWatch.allow(/Applying inline style violates .*'style-src 'self''/);
  consoleWatch.allow(/CSP violation: style-src-elem blocked inline/);
  await openLibrary(page);
  await expect(page.getByText('Imported books appear here.')).toBeVisible();
  await importFiles(page, files);
  await expect(status(page)).toHaveText('2 books imported.');
  await expect(rows(page)).toHaveCount(2);
  const sidebar = page.getByRole('navigation', { name: 'Book list sidebar' });
  for (const title of titles) await expect(sidebar.getByText(title, { exact: true })).toBeVisible();

  await importFiles(page, [{ ...files[0]!, name: `copy of ${files[0]!.name}` }]);
  await expect(status(page)).toHaveText('0 books imported · 1 already in your library.');
  await expect(rows(page)).toHaveCount(2);

  await page.reload();
  await expect(rows(page)).toHaveCount(2);
  for (const title of titles)
    await expect(collection(page).getByRole('button', { name: `Open book ${title}` })).toBeVisible();
});

test('a batch of 40 books fills the list while it imports, ends with every book listed, and a book opened meanwhile opens', async ({
  page,
}) => {
  await openLibrary(page);
  const names = Array.from({ length: 40 }, (_, i) => `Volume ${String(i + 1).padStart(2, '0')}`);
  await importFiles(
    page,
    names.map((name) =>
      text(`${name}.txt`, `${name} opens on a quiet harbour.\n\n${'A line of prose.\n'.repeat(60)}`),
    ),
  );
  // The list takes books in while the batch runs; the one on top, opened then, opens with its text.
  await rows(page)
    .first()
    .getByRole('button', { name: /^Open book Volume \d\d\b/ })
    .click();
  const tab = page.getByRole('tab', { name: /^Volume \d\d$/, selected: true });
  await expect(tab).toBeVisible();
  const title = (await tab.textContent())?.match(/Volume \d\d/)?.[0] ?? '';
  expect(names).toContain(title);
  await expect(page.locator('.kavra-reading-text')).toContainText(`${title} opens on a quiet harbour.`);

  await expect(status(page)).toHaveText('40 books imported.');
  const sidebar = page.getByRole('navigation', { name: 'Book list sidebar' });
  await expect(sidebar.locator('.kavra-collection-count')).toHaveText('40 books');
  await rail(page).getByRole('button', { name: 'All books' }).click();
  await expect(collection(page).locator('.kavra-collection-count')).toHaveText('40 books');
  // Every book is in the list exactly once, in title order.
  await collection(page).getByRole('combobox', { name: 'Sort books' }).selectOption({ label: 'Title' });
  await collection(page).getByRole('searchbox', { name: 'Search books' }).fill('Volume 3');
  await expect
    .poll(() => rows(page).locator('.kavra-book-title').allTextContents())
    .toEqual(names.filter((name) => name.includes('3')));
  await collection(page).getByRole('searchbox', { name: 'Search books' }).fill('');
  await expect(rows(page).first().locator('.kavra-book-title')).toHaveText('Volume 01');
});

test('books dropped on the window are imported, and a file that is not a book is listed with the reason', async ({
  page,
}) => {
  await openLibrary(page);
  await expect(page.locator('.kavra-library')).toBeAttached();
  await page.evaluate(
    ([files]) => {
      const transfer = new DataTransfer();
      for (const { name, body } of files) transfer.items.add(new File([body], name, { type: 'text/plain' }));
      const target = document.querySelector('.kavra-library');
      if (!target) throw new Error('no library on screen');
      for (const type of ['dragenter', 'dragover', 'drop'])
        target.dispatchEvent(
          new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }),
        );
    },
    [
      [
        { name: 'Emma.txt', body: EMMA.buffer.toString() },
        { name: 'Persuasion.txt', body: PERSUASION.buffer.toString() },
        { name: 'shopping.xyz', body: 'eggs, flour' },
      ],
    ] as const,
  );
  await expect(collection(page).getByRole('button', { name: 'Open book Emma' })).toBeVisible();
  await expect(collection(page).getByRole('button', { name: 'Open book Persuasion' })).toBeVisible();
  // A file that is not a book is named with the reason, never dropped in silence.
  await expect(status(page)).toContainText('2 books imported.');
  await expect(status(page)).toContainText('Not books, left out: shopping.xyz. Supported formats:');
  await expect(rows(page)).toHaveCount(2);
});

test('a refused file is listed with its reason, Retry keeps it, Skip lets it go and the rest of the batch imports', async ({
  page,
}) => {
  await openLibrary(page);
  await importFiles(page, [LATIN1, EMMA]);
  const problems = page.getByRole('alert', { name: 'Import problems' });
  await expect(problems).toContainText('latin1.txt');
  await expect(problems).toContainText(LATIN1_MESSAGE);
  await expect(collection(page).getByRole('button', { name: 'Open book Emma' })).toBeVisible();

  await problems.getByRole('button', { name: 'Retry imports' }).click();
  await expect(problems).toContainText(LATIN1_MESSAGE);
  await problems.getByRole('button', { name: 'Skip file latin1.txt' }).click();
  await expect(problems).not.toContainText('latin1.txt');
  await problems.getByRole('button', { name: 'Dismiss' }).click();
  await expect(problems).toHaveCount(0);
  await expect(rows(page)).toHaveCount(1);
});

test('a folder chosen in the settings imports its books and says so', async ({ page }) => {
  test.skip(
    engine === 'webkitgtk',
    'WebKitWebDriver cannot put a folder into a folder input; the host suite drives the folder chooser itself',
  );
  const folder = mkdtempSync(join(tmpdir(), 'quib-shelf-'));
  try {
    mkdirSync(join(folder, 'austen'));
    writeFileSync(join(folder, 'austen', 'Emma.txt'), EMMA.buffer);
    writeFileSync(join(folder, 'Walden.md'), WALDEN.buffer);
    writeFileSync(join(folder, 'cover.xyz'), 'not a book');
    await openLibrary(page);
    await rail(page).getByRole('button', { name: 'Settings' }).click();
    await page.locator('input[data-folder-input]').setInputFiles(folder);
    await expect(page.getByRole('status').filter({ hasText: 'Folder imported:' })).toHaveText(
      `Folder imported: ${basename(folder)}. 2 books imported. Left out, not books: cover.xyz. Books are now in All books.`,
    );
    await page.getByRole('button', { name: 'Back to Read' }).click();
    await expect(rows(page)).toHaveCount(2);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('search, filters and sorts change the list', async ({ page }) => {
  await openLibrary(page, [PERSUASION, WALDEN, EMMA]);
  const titles = () => rows(page).locator('.kavra-book-title').allTextContents();
  await expect(rows(page)).toHaveCount(3);

  await collection(page).getByRole('searchbox', { name: 'Search books' }).fill('wald');
  await expect(rows(page)).toHaveCount(1);
  await expect(rows(page).first()).toContainText('Walden');
  await collection(page).getByRole('searchbox', { name: 'Search books' }).fill('');

  await collection(page).getByRole('combobox', { name: 'Format' }).selectOption('txt');
  await expect(rows(page)).toHaveCount(2);
  await expect(collection(page).getByText('2 books', { exact: true })).toBeVisible();
  await collection(page).getByRole('button', { name: 'Clear filters' }).click();
  await expect(rows(page)).toHaveCount(3);

  // The search palette from the rail finds a book and opens it.
  await rail(page).getByRole('button', { name: 'Search books and commands' }).click();
  const palette = page.getByRole('dialog', { name: 'Search books and commands' });
  await palette.getByRole('combobox').fill('emma');
  await expect(palette.getByRole('option').first()).toContainText('Emma');
  await page.keyboard.press('Enter');
  await expect(palette).toHaveCount(0);
  await expect(page.getByRole('tab', { name: 'Emma', selected: true })).toBeVisible();
  // Delete on a tab closes it, as the mark beside it does for the pointer.
  await page.getByRole('tab', { name: 'Emma', selected: true }).press('Delete');
  await expect(page.getByRole('tab', { name: 'Emma' })).toHaveCount(0);

  await collection(page).getByRole('combobox', { name: 'Sort books' }).selectOption({ label: 'Title' });
  await expect.poll(titles).toEqual(['Emma', 'Persuasion', 'Walden']);
  await collection(page)
    .getByRole('combobox', { name: 'Sort books' })
    .selectOption({ label: 'Recently imported' });
  await expect.poll(titles).toEqual(['Emma', 'Walden', 'Persuasion']);
});

test('author and series edited in the details show in the library and survive a reload', async ({ page }) => {
  await openLibrary(page, [PERSUASION, EMMA]);
  let details = await showDetails(page, 'Persuasion');
  await details.getByRole('button', { name: 'Edit author & series' }).click();
  const form = details.getByRole('form', { name: 'Edit author & series' });
  await form.getByLabel('Author').fill('Jane Austen');
  await form.getByLabel('Series name').fill('Six Novels');
  await form.getByLabel('Number in series').fill('6');
  await form.getByRole('button', { name: 'Save book information' }).click();
  await expect(form).toHaveCount(0);
  await expect(details.locator('.kavra-details-author')).toHaveText('Jane Austen');
  await expect(details.locator('.kavra-details-series')).toContainText('Six Novels');

  await page.reload();
  await expect(rows(page).filter({ hasText: 'Persuasion' })).toContainText('Jane Austen');
  details = await showDetails(page, 'Persuasion');
  await expect(details.locator('.kavra-details-series')).toContainText('Six Novels');
});

test('a bookmarked book shows under Bookmarks; removing a book takes its file, bookmark and tab with it', async ({
  page,
}) => {
  await openLibrary(page, [PERSUASION, EMMA]);
  await openBook(page, 'Emma');
  await page.locator('.kavra-book-header').getByRole('button', { name: 'Bookmark book' }).click();
  await expect(
    page.locator('.kavra-book-header').getByRole('button', { name: 'Remove bookmark' }),
  ).toBeVisible();

  await rail(page).getByRole('button', { name: 'Bookmarks' }).click();
  await expect(page.getByRole('heading', { name: 'Bookmarks', level: 1 })).toBeVisible();
  await expect(rows(page)).toHaveCount(1);
  await expect(rows(page).first()).toContainText('Emma');

  const details = await showDetails(page, 'Emma');
  await details.getByRole('button', { name: 'Remove book', exact: true }).click();
  const confirm = page.getByRole('dialog', { name: 'Remove book?' });
  await confirm.getByRole('button', { name: 'Remove book', exact: true }).click();
  await expect(rows(page)).toHaveCount(0);
  await expect(page.getByRole('tab', { name: 'Emma' })).toHaveCount(0);

  await rail(page).getByRole('button', { name: 'All books' }).click();
  await expect(rows(page)).toHaveCount(1);
  // The stored file went too: the same bytes import as a new book, not as a copy.
  await importFiles(page, [EMMA]);
  await expect(status(page)).toHaveText('1 book imported.');
  await rail(page).getByRole('button', { name: 'Bookmarks' }).click();
  await expect(rows(page)).toHaveCount(0);
});

test('Escape closes the palette and the annotation notebook from their search fields, typed in or not', async ({
  page,
}) => {
  await openLibrary(page, [PERSUASION, EMMA]);
  for (const [open, name] of [
    ['Control+k', 'Search books and commands'],
    ['', 'Annotation notebook'],
  ] as const) {
    for (const typed of ['', 'emm']) {
      if (open) await page.keyboard.press(open);
      else await rail(page).getByRole('button', { name: 'Search books and commands' }).click();
      if (!open) {
        await page.getByRole('combobox', { name: 'Search books and commands' }).fill('notebook');
        await page.keyboard.press('Enter');
      }
      const dialog = page.getByRole('dialog', { name });
      await expect(dialog).toBeVisible();
      if (typed) await page.keyboard.type(typed);
      await page.keyboard.press('Escape');
      await expect(dialog).toHaveCount(0);
    }
  }
});

test('three reading panes open side by side and a fourth is refused', async ({ page }) => {
  await openLibrary(page, [PERSUASION, WALDEN, EMMA]);
  for (const [index, title] of ['Persuasion', 'Walden', 'Emma'].entries()) {
    if (index > 0) await page.getByRole('button', { name: 'Open new pane' }).click();
    const pane = page.getByRole('region', { name: `Reading pane ${index + 1}` });
    await pane.getByRole('button', { name: `Open book ${title}` }).click();
    await expect(pane.getByRole('tab', { name: title, selected: true })).toBeVisible();
    if (index === 1) {
      // Two panes side by side: each strip holds its tab and every button on show.
      const cut = await page.evaluate(() =>
        [...document.querySelectorAll('.kavra-tab-strip')].flatMap((strip) => {
          const edge = strip.getBoundingClientRect();
          return [...strip.querySelectorAll('button')]
            .filter((b) => b.getBoundingClientRect().width > 1)
            .filter((b) => {
              const box = b.getBoundingClientRect();
              return box.right > edge.right + 0.5 || box.left < edge.left - 0.5;
            })
            .map((b) => b.getAttribute('aria-label') ?? b.textContent);
        }),
      );
      expect(cut).toEqual([]);
    }
  }
  await expect(page.getByRole('button', { name: 'Open new pane' })).toHaveCount(0);
  await page.keyboard.press('Control+Shift+Backslash');
  await expect(page.locator('.kavra-library-alert')).toContainText('Up to three reading panes can be open.');
  await expect(page.locator('.kavra-reading-pane')).toHaveCount(3);
});

test('a pinned tab is there again after a reload', async ({ page }) => {
  await openLibrary(page, [PERSUASION, EMMA]);
  await openBook(page, 'Emma');
  await page.getByRole('tab', { name: 'Emma' }).click({ button: 'right' });
  const beforePin = await settledVault(page);
  await page.getByRole('menuitem', { name: 'Pin' }).click();
  await expect(page.getByRole('tab', { name: 'Emma' }).getByLabel('Pinned')).toBeAttached();

  // The pin is saved with the vault; reloading before that write lands would
  // tear the window away mid-write, which closing the app never does.
  await expect.poll(() => storedVault(page), { timeout: 30_000 }).not.toBe(beforePin);
  await page.reload();
  await expect(page.getByRole('tab', { name: 'Emma' }).getByLabel('Pinned')).toBeAttached();
});

test('books and bookmarks survive turning protection on, locking and unlocking', async ({ page }) => {
  await openLibrary(page, [PERSUASION, EMMA]);
  const details = await showDetails(page, 'Emma');
  await details.getByRole('button', { name: 'Bookmark book' }).click();
  await expect(details.getByRole('button', { name: 'Remove bookmark' })).toBeVisible();

  await rail(page).getByRole('button', { name: 'Settings' }).click();
  await page.getByRole('switch', { name: 'Password protection' }).click();
  const prompt = page.getByRole('dialog', { name: 'Turn on password protection' });
  await prompt.getByLabel('New passphrase').fill(PASS);
  await prompt.getByLabel('Repeat passphrase').fill(PASS);
  await prompt.getByRole('button', { name: 'Continue' }).click();
  await expect(page.getByRole('button', { name: 'Unlock your space' })).toBeVisible();
  await expect(page.getByText('Emma')).toHaveCount(0);

  await page.getByLabel('Passphrase').fill(PASS);
  await page.getByRole('button', { name: 'Unlock your space' }).click();
  await expect(rows(page)).toHaveCount(2);
  await rail(page).getByRole('button', { name: 'Bookmarks' }).click();
  await expect(rows(page)).toHaveCount(1);
  await expect(rows(page).first()).toContainText('Emma');
});
