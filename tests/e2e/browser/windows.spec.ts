// Book windows that share one unlocked vault: a book opened in a window of
// its own opens there without a passphrase, both windows save their places in
// turn and keep both, a lock in one locks both, a restore in one locks the
// other, and a window that stopped answering is not waited for.
import { readFileSync } from 'node:fs';
import type { BrowserContext, Page } from '@playwright/test';
import { engine, expect, openApp, test } from './fixtures';

const PASS = 'evenings with a good book';

// Two windows of the app, each with its own vault session and key
// derivations, take a while on a shared machine.
test.describe.configure({ timeout: 180_000 });

function tale(word: string): Buffer {
  const parts: string[] = [];
  for (let i = 0; parts.join('').length < 250_000; i++) {
    parts.push(`${word} ${i} follows the river past the mill.${i % 5 === 4 ? '\n\n' : ' '}`);
  }
  return Buffer.from(parts.join(''), 'utf8');
}

const rail = (page: Page) => page.getByRole('navigation', { name: 'Workspace tools' });
const collection = (page: Page) => page.getByRole('region', { name: /^(All books|Bookmarks)$/ }).first();
const position = (page: Page) => page.locator('.kavra-reading-position');

async function importTale(page: Page, title: string) {
  await expect(rail(page).getByRole('button', { name: 'Settings' })).toBeVisible();
  await page
    .locator('input[data-import-input]')
    .first()
    .setInputFiles({ name: `${title}.txt`, mimeType: 'text/plain', buffer: tale(title) });
  await expect(collection(page).getByRole('button', { name: `Open book ${title}` })).toBeVisible();
}

async function openTale(page: Page, title: string) {
  await collection(page)
    .getByRole('button', { name: `Open book ${title}` })
    .click();
  await expect(position(page)).toHaveText(/Section \d+ of 3/);
}

/**
 * Goes to a section with the reader's Next and Previous buttons and waits
 * until the place is stored.
 */
async function readOn(page: Page, section: number) {
  const here = position(page);
  for (let step = 0; step < 4; step++) {
    const now = Number(/Section (\d+)/.exec((await here.textContent()) ?? '')?.[1]);
    if (now === section) break;
    await page.getByRole('button', { name: now < section ? 'Next' : 'Previous', exact: true }).click();
    await expect(here).not.toHaveText(`Section ${now} of 3`);
  }
  await expect(here).toHaveText(`Section ${section} of 3`);
  await expect(page.locator('.kavra-reader-footer')).toContainText('Your reading stays on this device');
}

/** "Open in new window" from the book tab's menu; the new window's page. */
async function openInNewWindow(page: Page, context: BrowserContext, title: string): Promise<Page> {
  const opened = context.waitForEvent('page');
  await page.getByRole('tab', { name: title }).click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Open in new window' }).click();
  const other = await opened;
  await expect(other.getByRole('heading', { name: title, level: 1 })).toBeVisible();
  return other;
}

/** The stored envelope, read straight from the page's IndexedDB. */
function storedEnvelope(page: Page): Promise<string> {
  return page.evaluate(
    () =>
      new Promise<string>((resolve, reject) => {
        const open = indexedDB.open('kavra-read-v1', 1);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const get = open.result.transaction('vault').objectStore('vault').get('current');
          get.onsuccess = () => {
            open.result.close();
            resolve(String(get.result));
          };
          get.onerror = () => reject(get.error);
        };
      }),
  );
}

async function expectLockScreen(page: Page) {
  await expect(page.getByRole('button', { name: 'Unlock your space' })).toBeVisible({ timeout: 20_000 });
}

async function unlock(page: Page) {
  await page.getByLabel('Passphrase', { exact: true }).fill(PASS);
  await page.getByRole('button', { name: 'Unlock your space' }).click();
  await expect(rail(page).getByRole('button', { name: 'Settings' })).toBeVisible();
}

async function turnProtectionOn(page: Page) {
  await rail(page).getByRole('button', { name: 'Settings' }).click();
  await page.getByRole('switch', { name: 'Password protection' }).click();
  const prompt = page.getByRole('dialog', { name: 'Turn on password protection' });
  await prompt.getByLabel('New passphrase').fill(PASS);
  await prompt.getByLabel('Repeat passphrase').fill(PASS);
  await prompt.getByRole('button', { name: 'Continue' }).click();
  await expectLockScreen(page);
  await unlock(page);
}

test('a book opens unlocked in a window of its own, and both windows keep the places they saved in turn', async ({
  page,
  context,
}) => {
  await openApp(page);
  await importTale(page, 'river-tale');
  await importTale(page, 'mill-tale');
  await openTale(page, 'river-tale');
  const other = await openInNewWindow(page, context, 'river-tale');
  const address = new URL(await other.url());
  expect(address.searchParams.get('kavra-window')).toBeNull();
  expect(address.searchParams.get('kavra-session')).toMatch(/^[a-f0-9-]{36}$/);
  expect(address.searchParams.get('kavra-session')).toBe(
    new URL(await page.url()).searchParams.get('kavra-session'),
  );
  await expect(position(other)).toHaveText(/Section \d+ of 3/);

  await readOn(other, 3);
  await rail(page).getByRole('button', { name: 'All books' }).click();
  await openTale(page, 'mill-tale');
  await readOn(page, 2);
  await readOn(other, 2);
  await readOn(page, 3);

  // Both places are stored: a fresh page of the vault shows them.
  const third = await context.newPage();
  await openApp(third);
  // It opens on the workspace the first window left, with mill-tale's tab active.
  await expect(third.getByRole('tab', { name: 'mill-tale', selected: true })).toBeVisible();
  await rail(third).getByRole('button', { name: 'All books' }).click();
  const list = collection(third);
  await expect(list.getByRole('button', { name: 'Open book river-tale' })).toBeVisible();
  await expect(list.locator('.kavra-book-row').filter({ hasText: 'river-tale' })).toContainText(
    'Chapter 2 of 3',
  );
  await expect(list.locator('.kavra-book-row').filter({ hasText: 'mill-tale' })).toContainText(
    'Chapter 3 of 3',
  );
});

test('locking one window locks both; each opens again and rejoins', async ({ page, context }) => {
  await openApp(page);
  await importTale(page, 'river-tale');
  await turnProtectionOn(page);
  await openTale(page, 'river-tale');
  const other = await openInNewWindow(page, context, 'river-tale');
  await other.keyboard.press('Control+Shift+L');
  await expectLockScreen(other);
  await expectLockScreen(page);
  await unlock(page);
  await unlock(other);
  // The book window opens its book again, in the same window session.
  await expect(other.getByRole('heading', { name: 'river-tale', level: 1 })).toBeVisible();
  expect(new URL(await other.url()).searchParams.get('kavra-session')).toBe(
    new URL(await page.url()).searchParams.get('kavra-session'),
  );
});

test('a restore in one window locks the other, and the library is as it was at the backup', async ({
  page,
  context,
}) => {
  await openApp(page);
  await importTale(page, 'river-tale');
  await turnProtectionOn(page);
  await rail(page).getByRole('button', { name: 'Settings' }).click();
  // WebKitGTK's WebDriver page does not hand downloads to the test; with
  // protection on a backup is the stored envelope byte for byte, so that is
  // what is restored there (and compared with the download in Chromium).
  const saved = engine === 'chromium' ? page.waitForEvent('download') : null;
  await page.getByRole('button', { name: 'Export backup' }).click();
  await expect(page.locator('.kavra-settings > .kavra-settings-status')).toHaveText(
    'Backup download started. Check that the file was saved.',
  );
  const backup = await storedEnvelope(page);
  if (saved) expect(readFileSync((await (await saved).path())!, 'utf8')).toBe(backup);
  await page.getByRole('button', { name: 'Back to Read' }).click();
  await importTale(page, 'mill-tale');
  await openTale(page, 'mill-tale');
  const other = await openInNewWindow(page, context, 'mill-tale');

  await page.getByRole('button', { name: 'All books' }).first().click();
  await rail(page).getByRole('button', { name: 'Settings' }).click();
  await page.getByRole('button', { name: 'Restore backup' }).click();
  const dialog = page.getByRole('dialog', { name: 'Restore an encrypted backup' });
  await dialog.getByLabel('Backup file').setInputFiles({
    name: 'quib-read-backup.kavra',
    mimeType: 'application/json',
    buffer: Buffer.from(backup),
  });
  await dialog.getByLabel('Backup passphrase').fill(PASS);
  await dialog.getByLabel('I understand this replaces the current vault').check();
  const safety = engine === 'chromium' ? page.waitForEvent('download') : null;
  await dialog.getByRole('button', { name: 'Restore backup' }).click();
  if (safety) expect((await safety).suggestedFilename()).toMatch(/^quib-read-\d{4}-\d{2}-\d{2}\.kavra$/);
  await expectLockScreen(page);
  await expectLockScreen(other);
  await unlock(page);
  await expect(collection(page).getByRole('button', { name: 'Open book river-tale' })).toBeVisible();
  await expect(collection(page).getByRole('button', { name: 'Open book mill-tale' })).toHaveCount(0);
});

test('a window that stopped answering is not waited for', async ({ page, context }) => {
  await openApp(page);
  await importTale(page, 'river-tale');
  await turnProtectionOn(page);
  await openTale(page, 'river-tale');
  const other = await openInNewWindow(page, context, 'river-tale');
  // The other window falls silent: no heartbeat, no answer, no goodbye. (A
  // page that hangs would hang its opener too: both run in one process.)
  await other.evaluate(() => {
    BroadcastChannel.prototype.postMessage = () => undefined;
  });
  await page.waitForTimeout(7_000);
  const pressed = Date.now();
  await page.keyboard.press('Control+Shift+L');
  await expectLockScreen(page);
  // Well within the ten seconds a live window would be given to save.
  expect(Date.now() - pressed).toBeLessThan(8_000);
});
