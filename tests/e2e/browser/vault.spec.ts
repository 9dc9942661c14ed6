import { readFileSync } from 'node:fs';
import type { Page } from '@playwright/test';
import { engine, expect, openApp, test } from './fixtures';

const PASS = 'evenings with a good book';

/** Reads one key of the vault store, straight from the page's IndexedDB. */
async function stored(page: Page, key: 'current' | 'device-access') {
  return page.evaluate(
    (name) =>
      new Promise<{ text: string | null; salt: string | null; extractable: boolean | null } | null>(
        (resolve, reject) => {
          const open = indexedDB.open('kavra-read-v1', 1);
          open.onerror = () => reject(open.error);
          open.onsuccess = () => {
            const db = open.result;
            const get = db.transaction('vault').objectStore('vault').get(name);
            get.onsuccess = () => {
              db.close();
              const value = get.result as unknown;
              if (value === undefined) return resolve(null);
              if (typeof value === 'string') return resolve({ text: value, salt: null, extractable: null });
              const record = value as { salt: string; key: CryptoKey };
              resolve({ text: null, salt: record.salt, extractable: record.key.extractable });
            };
            get.onerror = () => reject(get.error);
          };
        },
      ),
    key,
  );
}

/** Replaces the stored envelope with an equivalent text, as a writer outside this window would. */
async function writeOutside(page: Page) {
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

const rail = (page: Page) => page.getByRole('navigation', { name: 'Workspace tools' });

async function expectUnlocked(page: Page) {
  await expect(rail(page).getByRole('button', { name: 'Settings' })).toBeVisible();
}

async function expectLockScreen(page: Page) {
  await expect(page.getByRole('button', { name: 'Unlock your space' })).toBeVisible();
  await expect(page.getByText('YOUR OWN LITTLE SPACE')).toBeVisible();
}

async function turnProtectionOn(page: Page) {
  await rail(page).getByRole('button', { name: 'Settings' }).click();
  await page.getByRole('switch', { name: 'Password protection' }).click();
  const prompt = page.getByRole('dialog', { name: 'Turn on password protection' });
  await expect(prompt).toBeVisible();
  await prompt.getByLabel('New passphrase').fill(PASS);
  await prompt.getByLabel('Repeat passphrase').fill(PASS);
  await prompt.getByRole('button', { name: 'Continue' }).click();
  await expectLockScreen(page);
}

async function unlock(page: Page, passphrase = PASS) {
  await page.getByLabel('Passphrase').fill(passphrase);
  await page.getByRole('button', { name: 'Unlock your space' }).click();
}

test('a first start opens without a question and keeps the key on the device', async ({ page }) => {
  await openApp(page);
  await expectUnlocked(page);
  await expect(page.getByLabel('Passphrase')).toHaveCount(0);
  const current = await stored(page, 'current');
  const access = await stored(page, 'device-access');
  expect(access?.extractable).toBe(false);
  expect(access?.salt).toBe(JSON.parse(current?.text ?? '{}').salt);

  await page.reload();
  await expectUnlocked(page);
  expect((await stored(page, 'current'))?.text).toBe(current?.text);
});

test('protection asks for a passphrase, locks, and keeps asking after a reload', async ({ page }) => {
  await openApp(page);
  await expectUnlocked(page);
  await turnProtectionOn(page);
  expect(await stored(page, 'device-access')).toBeNull();

  await page.reload();
  await expectLockScreen(page);
  // The passphrase field has the focus, and has it again after a failed try.
  await expect(page.getByLabel('Passphrase')).toBeFocused();
  await unlock(page, 'not the passphrase at all');
  await expect(page.getByRole('alert')).toHaveText(
    'Could not unlock. Check your passphrase or restore a valid backup.',
  );
  await expect(page.getByLabel('Passphrase')).toHaveValue('');
  await expect(page.getByLabel('Passphrase')).toBeFocused();
  await unlock(page);
  await expectUnlocked(page);
  await expect(rail(page).getByRole('button', { name: 'Lock' })).toHaveAttribute(
    'data-tooltip',
    'Lock · Ctrl/⌘ Shift L',
  );
});

test('a protected vault locks after five minutes without input', async ({ page }) => {
  test.skip(
    engine === 'webkitgtk',
    "Playwright's fake clock does not finish a jump of five minutes within two minutes in WebKitGTK",
  );
  await page.clock.install();
  await openApp(page);
  await expectUnlocked(page);
  await turnProtectionOn(page);
  await unlock(page);
  await expectUnlocked(page);
  await page.mouse.move(200, 200);
  // The idle check runs every second, so one due check after each jump is
  // what matters; running every frame and timer of five minutes one by one
  // takes longer than the test may in WebKitGTK.
  await page.clock.fastForward(290_000);
  await expectUnlocked(page);
  await page.clock.fastForward(12_000);
  await expectLockScreen(page);
});

test('the theme is stored in the vault and survives a reload', async ({ page }) => {
  await openApp(page);
  await expectUnlocked(page);
  const before = (await stored(page, 'current'))?.text;
  await rail(page).getByRole('button', { name: 'Switch colour theme' }).click();
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  await expect.poll(async () => (await stored(page, 'current'))?.text).not.toBe(before);
  await page.reload();
  await expectUnlocked(page);
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
});

test('a write from outside this window makes the next save fail, and memory keeps the change', async ({
  page,
  context,
}) => {
  await openApp(page);
  await expectUnlocked(page);
  // Another tab of the app, not joined to this window's session, rewrites the vault.
  const other = await context.newPage();
  await openApp(other);
  await expectUnlocked(other);
  await writeOutside(other);
  const outside = (await stored(page, 'current'))?.text;

  await rail(page).getByRole('button', { name: 'Switch colour theme' }).click();
  await expect(page.getByRole('alert')).toHaveText(
    'Another window changed this vault. Lock and unlock to reload it.',
  );
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  expect((await stored(page, 'current'))?.text).toBe(outside);
  await other.close();
});

test('a lock whose save fails keeps the curtain with the reason, and the draft is still there', async ({
  page,
  context,
}) => {
  await openApp(page);
  await expectUnlocked(page);
  await turnProtectionOn(page);
  await unlock(page);
  await expectUnlocked(page);

  const other = await context.newPage();
  await openApp(other);
  await expectLockScreen(other);
  await writeOutside(other);
  await other.close();

  await rail(page).getByRole('button', { name: 'Switch colour theme' }).click();
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  await rail(page).getByRole('button', { name: 'Lock' }).click();
  const curtain = page.getByRole('dialog', { name: 'Locking' });
  await expect(curtain.getByRole('alert')).toHaveText(
    'Another window changed this vault. Lock and unlock to reload it.',
  );
  await curtain.getByRole('button', { name: 'Return to your draft' }).click();
  await expect(curtain).toHaveCount(0);
  await expectUnlocked(page);
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
});

test('a page the desktop host reloaded after its process stopped says so once, unlocked or locked', async ({
  page,
}) => {
  const reloaded = /This window stopped unexpectedly and was reloaded, so changes from the last moments/;
  // A first start opens at once: the sentence waits in the notice bar.
  await openApp(page, '?kavra-recovered=1');
  await expectUnlocked(page);
  await expect(page.getByRole('alert').filter({ hasText: reloaded })).toBeVisible();
  // The mark is read once and taken off the address, so the lock's reload is quiet.
  expect(await page.evaluate(() => new URL(location.href).searchParams.has('kavra-recovered'))).toBe(false);
  await page.getByRole('button', { name: 'Dismiss' }).click();
  await expect(page.getByText(reloaded)).toHaveCount(0);

  await turnProtectionOn(page);
  await expect(page.getByText(reloaded)).toHaveCount(0);
  // On the lock screen the sentence sits above the passphrase form.
  await openApp(page, '?kavra-recovered=1');
  await expectLockScreen(page);
  await expect(page.getByText(reloaded)).toBeVisible();
  await expect(page.getByLabel('Passphrase')).toBeFocused();
  await unlock(page);
  await expectUnlocked(page);
});

test('"Back up" from the palette asks for a backup passphrase, saves the file and says so; a cancelled prompt says so too', async ({
  page,
}) => {
  await openApp(page);
  const rail = page.getByRole('navigation', { name: 'Workspace tools' });
  const backUp = async () => {
    await rail.getByRole('button', { name: 'Search books and commands' }).click();
    const palette = page.getByRole('dialog', { name: 'Search books and commands' });
    await palette.getByRole('combobox').fill('back up');
    await expect(palette.getByRole('option').first()).toContainText('Back up');
    await page.keyboard.press('Enter');
    await expect(palette).toHaveCount(0);
    return page.getByRole('dialog', { name: 'Choose a backup passphrase' });
  };

  let prompt = await backUp();
  await prompt.getByRole('button', { name: 'Cancel' }).click();
  await expect(page.getByRole('alert').filter({ hasText: 'Backup cancelled' })).toBeVisible();
  await page.getByRole('button', { name: 'Dismiss' }).click();

  // WebKitGTK's WebDriver page does not hand downloads to the test: there
  // the status line is what shows.
  const saved = engine === 'chromium' ? page.waitForEvent('download') : null;
  prompt = await backUp();
  await prompt.getByLabel('New passphrase').fill(PASS);
  await prompt.getByLabel('Repeat passphrase').fill(PASS);
  await prompt.getByRole('button', { name: 'Continue' }).click();
  await expect(
    page.getByRole('status').filter({ hasText: 'Backup download started. Check that the file was saved.' }),
  ).toBeVisible();
  if (saved) {
    const download = await saved;
    expect(download.suggestedFilename()).toMatch(/^quib-read-\d{4}-\d{2}-\d{2}\.kavra$/);
    const envelope = JSON.parse(readFileSync((await download.path())!, 'utf8')) as {
      app: string;
      salt: string;
    };
    // Protection is off: the file is sealed under the backup passphrase, with a salt of its own.
    expect(envelope.app).toBe('read');
    expect(envelope.salt).not.toBe(JSON.parse((await stored(page, 'current'))!.text!).salt);
  }
});
