// axe-core's WCAG 2.1 A and AA rules on every screen a reader meets: the
// library as rows and as covers, the details, a book in each reading mode
// with each panel, the palette, the notebook, settings, every dialog and the
// lock screen. The screens are one walk through the app, each audited where
// it stands.
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { corpusDir, expect, openApp, test } from './fixtures';

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const PDF = 'pdf/pdfjs-bug1937438-pdf20-latex.pdf';
const COMIC = 'comic/darkseid-captain-science-001-subfolder.cbz';
const PASS = 'evenings with a good book';

interface Found {
  rule: string;
  impact: string;
  help: string;
  nodes: string[];
}

/** Runs axe-core on the whole page as it is; returns what breaks a WCAG 2.1 A or AA rule. */
function audit(page: Page): Promise<Found[]> {
  return page.evaluate(async () => {
    type Axe = {
      run(
        context: Document,
        options: object,
      ): Promise<{
        violations: {
          id: string;
          impact: string | null;
          help: string;
          nodes: { target: unknown[]; failureSummary?: string }[];
        }[];
      }>;
    };
    const axe = (window as unknown as { axe: Axe }).axe;
    const result = await axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
      resultTypes: ['violations'],
    });
    return result.violations.map((violation) => ({
      rule: violation.id,
      impact: violation.impact ?? 'unknown',
      help: violation.help,
      nodes: violation.nodes.slice(0, 4).map((node) => node.target.join(' ')),
    }));
  });
}

function tale(): Buffer {
  const parts: string[] = [];
  for (let i = 0; i < 600; i++)
    parts.push(`Sentence ${i} follows the river past the mill.${i % 5 === 4 ? '\n\n' : ' '}`);
  return Buffer.from(parts.join(''), 'utf8');
}

const rail = (page: Page) => page.getByRole('navigation', { name: 'Workspace tools' });
const collection = (page: Page) => page.getByRole('region', { name: 'All books' }).first();

async function openBook(page: Page, title: string): Promise<void> {
  const all = page.locator('.kavra-book-all');
  if (await all.isVisible()) await all.click();
  await collection(page)
    .getByRole('button', { name: `Open book ${title}` })
    .click();
}

/** A reading panel, opened by its bar button (the panel is headed by its name); the same button closes it after the audit. */
function panel(name: string) {
  const button = (page: Page) => page.locator('.kavra-reader-bar').getByRole('button', { name, exact: true });
  return {
    name: `reading panel "${name}"`,
    open: async (page: Page) => {
      await button(page).click();
      await expect(
        page.locator('.kavra-reading-panel').getByRole('heading', { name, exact: true }).first(),
      ).toBeVisible();
    },
    leave: async (page: Page) => {
      await button(page).click();
      await expect(page.locator('.kavra-reading-panel')).toHaveCount(0);
    },
  };
}

const SCREENS: {
  name: string;
  open: (page: Page) => Promise<void>;
  leave?: (page: Page) => Promise<void>;
}[] = [
  {
    name: 'empty library',
    open: async (page) => {
      await expect(rail(page).getByRole('button', { name: 'Settings' })).toBeVisible();
      await expect(page.getByText('Make room for your next read')).toBeVisible();
    },
  },
  {
    name: 'library list',
    open: async (page) => {
      await page
        .locator('input[data-import-input]')
        .first()
        .setInputFiles([
          { name: 'river-tale.txt', mimeType: 'text/plain', buffer: tale() },
          { name: 'math.pdf', mimeType: 'application/pdf', buffer: readFileSync(join(corpusDir(), PDF)) },
          {
            name: 'captain-science.cbz',
            mimeType: 'application/octet-stream',
            buffer: readFileSync(join(corpusDir(), COMIC)),
          },
        ]);
      await expect(page.locator('.kavra-import-status')).toHaveText('3 books imported.', { timeout: 60_000 });
      await expect(collection(page).getByRole('button', { name: /^Open book / })).toHaveCount(3);
    },
  },
  {
    name: 'covers grid',
    open: async (page) => {
      await page.getByRole('button', { name: 'Covers' }).click();
      await expect(page.getByRole('list', { name: 'Books' }).locator('img').first()).toBeVisible();
    },
    leave: (page) => page.getByRole('button', { name: 'List' }).click(),
  },
  {
    name: 'details panel',
    open: async (page) => {
      await page.getByRole('button', { name: 'More info about river-tale' }).click();
      await expect(page.getByRole('button', { name: 'Edit author & series' })).toBeVisible();
    },
  },
  {
    name: 'author and series editor',
    open: async (page) => {
      await page.getByRole('button', { name: 'Edit author & series' }).click();
      await expect(page.getByLabel('Series name')).toBeVisible();
    },
    leave: async (page) => {
      await page.getByRole('button', { name: 'Discard book information changes' }).click();
      await page.keyboard.press('Escape');
    },
  },
  {
    name: 'reading text',
    open: async (page) => {
      await openBook(page, 'river-tale');
      await expect(page.locator('.kavra-reading-text')).toContainText('Sentence 0');
      await expect(page.locator('.kavra-reader-footer')).toContainText('Your reading stays on this device');
    },
  },
  panel('Contents'),
  panel('Find in book'),
  panel('Saved places & highlights'),
  panel('Reading appearance'),
  {
    name: 'book actions menu',
    open: async (page) => {
      await page.getByRole('button', { name: 'Book actions' }).click();
      await expect(page.getByRole('group', { name: 'Book actions' })).toBeVisible();
    },
    leave: (page) => page.keyboard.press('Escape'),
  },
  {
    name: 'remove book dialog',
    open: async (page) => {
      await page.getByRole('button', { name: 'Book actions' }).click();
      await page
        .getByRole('group', { name: 'Book actions' })
        .getByRole('button', { name: 'Remove book' })
        .click();
      await expect(page.getByRole('dialog', { name: 'Remove book?' })).toBeVisible();
    },
    leave: (page) =>
      page.getByRole('dialog', { name: 'Remove book?' }).getByRole('button', { name: 'Cancel' }).click(),
  },
  {
    name: 'focus mode',
    open: async (page) => {
      await page.getByRole('button', { name: 'Focus reading' }).click();
      await expect(page.getByRole('button', { name: 'Exit focus' })).toBeVisible();
    },
    leave: (page) => page.getByRole('button', { name: 'Exit focus' }).click(),
  },
  {
    name: 'reading PDF',
    open: async (page) => {
      await openBook(page, 'Math Test One');
      await expect(page.locator('.kavra-reading-position')).toHaveText('Page 1 of 1');
      await expect(page.locator('.kavra-pdf-text span').first()).toBeAttached();
    },
  },
  {
    name: 'reading comic',
    open: async (page) => {
      await openBook(page, 'captain-science');
      await expect(page.locator('.kavra-reading-position')).toHaveText('Page 1 of 5');
      await expect(page.locator('.kavra-comic-surface img').first()).toBeVisible();
    },
  },
  {
    name: 'palette',
    open: async (page) => {
      await page.keyboard.press('Control+k');
      await expect(page.getByRole('dialog', { name: 'Search books and commands' })).toBeVisible();
    },
    leave: async (page) => {
      await page.keyboard.press('Escape');
      await expect(page.getByRole('dialog', { name: 'Search books and commands' })).toHaveCount(0);
    },
  },
  {
    name: 'annotation notebook',
    open: async (page) => {
      await page.locator('.kavra-book-header').getByRole('button', { name: 'Annotation notebook' }).click();
      await expect(page.getByRole('dialog', { name: 'Annotation notebook' })).toBeVisible();
    },
    leave: (page) => page.getByRole('button', { name: 'Close Annotation notebook' }).click(),
  },
  {
    name: 'settings',
    open: async (page) => {
      await rail(page).getByRole('button', { name: 'Settings' }).click();
      await expect(page.getByRole('heading', { name: 'Settings' })).toBeVisible();
    },
  },
  {
    name: 'restore backup dialog',
    open: async (page) => {
      await page.getByRole('button', { name: 'Restore backup' }).click();
      await expect(page.getByRole('dialog')).toBeVisible();
    },
    leave: async (page) => {
      await page.keyboard.press('Escape');
      await expect(page.getByRole('dialog')).toHaveCount(0);
    },
  },
  {
    name: 'new passphrase dialog',
    open: async (page) => {
      await page.getByRole('switch', { name: 'Password protection' }).click();
      await expect(page.getByRole('dialog', { name: 'Turn on password protection' })).toBeVisible();
    },
  },
  {
    name: 'lock screen',
    open: async (page) => {
      const prompt = page.getByRole('dialog', { name: 'Turn on password protection' });
      await prompt.getByLabel('New passphrase').fill(PASS);
      await prompt.getByLabel('Repeat passphrase').fill(PASS);
      await prompt.getByRole('button', { name: 'Continue' }).click();
      await expect(page.getByRole('button', { name: 'Unlock your space' })).toBeVisible();
    },
  },
  {
    name: 'lock screen after a wrong passphrase',
    open: async (page) => {
      await page.getByLabel('Passphrase').fill('not the passphrase at all');
      await page.getByRole('button', { name: 'Unlock your space' }).click();
      await expect(page.getByRole('alert')).toContainText('Could not unlock');
    },
  },
];

test('axe-core finds no WCAG 2.1 A or AA violation on any screen', async ({ page }) => {
  test.skip(
    !existsSync(join(corpusDir(), PDF)) || !existsSync(join(corpusDir(), COMIC)),
    `the sample corpus is not at ${corpusDir()}`,
  );
  test.setTimeout(240_000);
  await page.addInitScript({ content: AXE });
  await openApp(page);
  const found: Record<string, Found[]> = {};
  for (const screen of SCREENS) {
    await test.step(screen.name, async () => {
      await screen.open(page);
      found[screen.name] = await audit(page);
      await screen.leave?.(page);
    });
  }
  const clean = Object.fromEntries(SCREENS.map((screen) => [screen.name, []]));
  expect(found).toEqual(clean);
});
