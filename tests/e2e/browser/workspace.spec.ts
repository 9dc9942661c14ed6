// The workspace across a lock: the tabs and panes a window had open reopen after
// a reload and after a lock and an unlock, and no dialog outlives a lock.
import type { Page } from '@playwright/test';
import { expect, openApp, settledVault, storedVault, test } from './fixtures';

const PASS = 'evenings with a good book';
const BOOKS = [
  {
    name: 'Persuasion.txt',
    mimeType: 'text/plain',
    buffer: Buffer.from('Sir Walter Elliot, of Kellynch Hall.'),
  },
  {
    name: 'Emma.txt',
    mimeType: 'text/plain',
    buffer: Buffer.from('Emma Woodhouse, handsome, clever, and rich.'),
  },
  { name: 'Walden.txt', mimeType: 'text/plain', buffer: Buffer.from('I went to the woods.') },
];

const rail = (page: Page) => page.getByRole('navigation', { name: 'Workspace tools' });
const pane = (page: Page, n: number) => page.getByRole('region', { name: `Reading pane ${n}` });
const tabTitles = (page: Page, n: number) => pane(page, n).getByRole('tab').allTextContents();

async function expectWorkspace(page: Page): Promise<void> {
  await expect(page.locator('.kavra-reading-pane')).toHaveCount(2);
  await expect.poll(() => tabTitles(page, 1)).toEqual(['Persuasion']);
  await expect.poll(() => tabTitles(page, 2)).toEqual(['Emma', 'Walden']);
  await expect(pane(page, 2).getByRole('tab', { name: 'Emma' })).toHaveAttribute('aria-selected', 'true');
  await expect(pane(page, 2).getByRole('tab', { name: 'Walden' })).toHaveAttribute('aria-selected', 'false');
  // The second pane is the current one again.
  await expect(page.locator('.kavra-reading-pane-focused')).toHaveAttribute('aria-label', 'Reading pane 2');
}

test('open tabs and panes come back after a reload and after a lock and an unlock', async ({ page }) => {
  await openApp(page);
  await expect(rail(page).getByRole('button', { name: 'Settings' })).toBeVisible();
  await page.locator('input[data-import-input]').first().setInputFiles(BOOKS);
  await expect(page.locator('.kavra-import-status')).toHaveText('3 books imported.');

  await pane(page, 1).getByRole('button', { name: 'Open book Persuasion' }).click();
  await expect(pane(page, 1).getByRole('tab', { name: 'Persuasion', selected: true })).toBeVisible();
  await page.getByRole('button', { name: 'Open new pane' }).click();
  await pane(page, 2).getByRole('button', { name: 'Open book Emma' }).click();
  await expect(pane(page, 2).getByRole('tab', { name: 'Emma', selected: true })).toBeVisible();
  await pane(page, 2).getByRole('button', { name: 'New tab' }).click();
  await pane(page, 2).getByRole('button', { name: 'Open book Walden' }).click();
  await expect(pane(page, 2).getByRole('tab', { name: 'Walden', selected: true })).toBeVisible();
  const before = await settledVault(page);
  // By keyboard: in WebKitGTK the squeezed tab's centre is not clickable for the driver.
  await pane(page, 2).getByRole('tab', { name: 'Emma' }).focus();
  await page.keyboard.press('Enter');
  await expectWorkspace(page);
  // The layout's own write lands, then the vault is still again.
  await expect.poll(() => storedVault(page), { timeout: 30_000 }).not.toBe(before);
  await settledVault(page);

  await page.reload();
  await expectWorkspace(page);
  await expect(pane(page, 2).getByText('Emma Woodhouse, handsome, clever, and rich.')).toBeVisible();

  // Turning protection on locks the vault; the lock's own save carries the workspace.
  await rail(page).getByRole('button', { name: 'Settings' }).click();
  await page.getByRole('switch', { name: 'Password protection' }).click();
  const prompt = page.getByRole('dialog', { name: 'Turn on password protection' });
  await prompt.getByLabel('New passphrase').fill(PASS);
  await prompt.getByLabel('Repeat passphrase').fill(PASS);
  await prompt.getByRole('button', { name: 'Continue' }).click();
  await expect(page.getByRole('button', { name: 'Unlock your space' })).toBeVisible();
  await page.getByLabel('Passphrase').fill(PASS);
  await page.getByRole('button', { name: 'Unlock your space' }).click();
  await expectWorkspace(page);

  // A change made just before the lock button is kept too.
  await pane(page, 1).getByRole('button', { name: 'Close pane 1' }).click();
  await expect(page.locator('.kavra-reading-pane')).toHaveCount(1);
  await rail(page).getByRole('button', { name: 'Lock' }).click();
  await page.getByLabel('Passphrase').fill(PASS);
  await page.getByRole('button', { name: 'Unlock your space' }).click();
  await expect(page.locator('.kavra-reading-pane')).toHaveCount(1);
  await expect.poll(() => tabTitles(page, 1)).toEqual(['Emma', 'Walden', 'Persuasion']);
});

/** Rewrites the stored vault from outside this window, so its next save is refused. */
async function writeOutside(page: Page): Promise<void> {
  await page.evaluate(
    () =>
      new Promise<void>((resolve, reject) => {
        const open = indexedDB.open('kavra-read-v1', 1);
        open.onsuccess = () => {
          const db = open.result;
          const tx = db.transaction('vault', 'readwrite');
          const store = tx.objectStore('vault');
          const get = store.get('current');
          get.onsuccess = () => store.put(`${String(get.result)} `, 'current');
          tx.oncomplete = () => {
            db.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
  );
}

test('a lock dismisses "Remove book?" as cancelled, also when the lock cannot save', async ({
  page,
  context,
}) => {
  await openApp(page);
  await expect(rail(page).getByRole('button', { name: 'Settings' })).toBeVisible();
  await page.locator('input[data-import-input]').first().setInputFiles([BOOKS[1]!]);
  await expect(page.locator('.kavra-import-status')).toHaveText('1 book imported.');
  await rail(page).getByRole('button', { name: 'Settings' }).click();
  await page.getByRole('switch', { name: 'Password protection' }).click();
  const prompt = page.getByRole('dialog', { name: 'Turn on password protection' });
  await prompt.getByLabel('New passphrase').fill(PASS);
  await prompt.getByLabel('Repeat passphrase').fill(PASS);
  await prompt.getByRole('button', { name: 'Continue' }).click();
  const unlock = async () => {
    await page.getByLabel('Passphrase').fill(PASS);
    await page.getByRole('button', { name: 'Unlock your space' }).click();
    await expect(rail(page).getByRole('button', { name: 'Settings' })).toBeVisible();
  };
  await unlock();

  const askToRemove = async () => {
    await page.getByRole('button', { name: 'More info about Emma' }).first().click();
    const details = page.getByRole('complementary', { name: 'Book details' });
    await details.getByRole('button', { name: 'Remove book' }).click();
    await expect(page.getByRole('dialog', { name: 'Remove book?' })).toBeVisible();
  };
  await askToRemove();
  await page.keyboard.press('Control+Shift+L');
  await expect(page.getByRole('button', { name: 'Unlock your space' })).toBeVisible();
  await unlock();
  await expect(page.getByRole('dialog', { name: 'Remove book?' })).toHaveCount(0);
  await expect(page.getByRole('button', { name: 'Open book Emma' }).first()).toBeVisible();

  // A lock that cannot save keeps the workspace behind its curtain: the
  // question must not stay open over it, or the curtain could not be used.
  const other = await context.newPage();
  await openApp(other);
  await expect(other.getByRole('button', { name: 'Unlock your space' })).toBeVisible();
  await writeOutside(other);
  await other.close();
  // A change for the lock to save, which the outside write makes it refuse.
  await rail(page).getByRole('button', { name: 'Switch colour theme' }).click();
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  await askToRemove();
  await page.keyboard.press('Control+Shift+L');
  const curtain = page.getByRole('dialog', { name: 'Locking' });
  await expect(curtain.getByRole('alert')).toHaveText(
    'Another window changed this vault. Lock and unlock to reload it.',
  );
  await expect(page.getByRole('dialog', { name: 'Remove book?' })).toHaveCount(0);
  await curtain.getByRole('button', { name: 'Return to your draft' }).click();
  await expect(curtain).toHaveCount(0);
  await expect(page.getByRole('dialog', { name: 'Remove book?' })).toHaveCount(0);
  await expect(page.getByRole('button', { name: 'Open book Emma' }).first()).toBeVisible();
});
