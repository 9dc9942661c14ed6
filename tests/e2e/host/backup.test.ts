// An encrypted backup in the real host: Settings › Export backup asks for a
// backup passphrase (the vault has no password) and goes through the
// system's Save dialog to the place chosen; after the library changed, the
// restore dialog takes that file, saves a backup of the replaced vault
// through the Save dialog first, and the library is again as it was at the
// backup, also after a restart.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  choosePath,
  dialogGone,
  dropTextFile,
  nativeDialog,
  startHostEnvironment,
  waitFor,
  type AppLaunch,
  type HostEnvironment,
} from './harness';

const BACKUP_PASS = 'a backup for the winter';

let env: HostEnvironment;
beforeAll(async () => {
  env = await startHostEnvironment();
});
afterAll(async () => {
  await env?.dispose();
});

/** Types a path into the GTK Save dialog's name field, confirms it and waits until the dialog has gone. */
async function saveAs(path: string): Promise<void> {
  const id = await nativeDialog(env.desktop, 'Save File');
  await choosePath(env.desktop, id, path);
  await dialogGone(env.desktop, id);
}

async function element(app: AppLaunch, xpath: string, message: string): Promise<string> {
  const found = await waitFor(async () => (await app.client.findElements('xpath', xpath))[0], {
    timeoutMs: 30_000,
    message,
  });
  return Object.values(found)[0] as string;
}

const fieldPath = (scope: string, label: string) =>
  `${scope}//label[.//span[normalize-space()=${JSON.stringify(label)}]]//input`;

async function typeInto(app: AppLaunch, scope: string, label: string, text: string): Promise<void> {
  const field = await element(app, fieldPath(scope, label), `the field ${label}`);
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

const RAIL = '//nav[@aria-label="Workspace tools"]';
const PROMPT = '//*[@role="dialog"][.//h2[normalize-space()="Choose a backup passphrase"]]';
const RESTORE = '//*[@role="dialog"][.//h2[normalize-space()="Restore an encrypted backup"]]';

/** Answers the backup passphrase prompt. */
async function chooseBackupPassphrase(app: AppLaunch): Promise<void> {
  await typeInto(app, PROMPT, 'New passphrase', BACKUP_PASS);
  await typeInto(app, PROMPT, 'Repeat passphrase', BACKUP_PASS);
  await clickButton(app, PROMPT, 'Continue');
}

const pageText = (app: AppLaunch) => app.exec<string>('return document.body.innerText;');

/** The titles the library lists, once it shows. */
async function listed(app: AppLaunch): Promise<string[]> {
  await waitFor(() => app.exec<boolean>(`return document.querySelector('.kavra-library') !== null;`), {
    timeoutMs: 60_000,
    message: 'the library',
  });
  return app.exec<string[]>(
    `return [...new Set([...document.querySelectorAll('.kavra-book-sidebar-entry .kavra-book-title')].map((t) => t.textContent))].sort();`,
  );
}

async function importTale(app: AppLaunch, title: string): Promise<void> {
  await listed(app);
  await dropTextFile(app, `${title}.txt`, `${title} begins by the river.\n\nIt ends at the mill.`);
  await waitFor(async () => (await listed(app)).includes(title), { message: `${title} to be listed` });
}

describe('encrypted backup through the desktop dialogs', () => {
  test('a backup saved through the Save dialog restores the library as it was, after a backup of the replaced vault', async () => {
    const backupPath = join(env.home, 'quib-backup.kavra');
    const safetyPath = join(env.home, 'before-restore.kavra');
    const app = await env.launch();
    try {
      await importTale(app, 'alpha-tale');

      await clickButton(app, RAIL, 'Settings');
      await clickButton(app, '', 'Export backup');
      await chooseBackupPassphrase(app);
      await saveAs(backupPath);
      await waitFor(async () => (await pageText(app)).includes(`Backup saved to ${backupPath}.`), {
        message: 'the settings page to say where the backup went',
      }).catch(async (error: Error) => {
        throw new Error(`${error.message}; the page says ${(await pageText(app)).slice(0, 600)}`);
      });
      const backup = readFileSync(backupPath, 'utf8');
      expect(JSON.parse(backup)).toMatchObject({ version: 1, app: 'read' });

      // The library changes after the backup.
      await clickButton(app, '', 'Back to Read');
      await waitFor(async () => !(await pageText(app)).includes('Preferences and backups for this vault.'), {
        message: 'the settings page to close',
      });
      await importTale(app, 'beta-tale');
      await waitFor(async () => (await listed(app)).join() === 'alpha-tale,beta-tale', {
        message: 'both books to be listed',
      }).catch(async (error: Error) => {
        throw new Error(`${error.message}; the page says ${(await pageText(app)).slice(0, 600)}`);
      });

      await clickButton(app, RAIL, 'Settings');
      await clickButton(app, '', 'Restore backup');
      // A driven window answers file choosers itself (no dialog shows under
      // WebDriver), so the file is given to the dialog's file field the way
      // the driver gives a user's choice.
      const file = await element(app, fieldPath(RESTORE, 'Backup file'), 'the backup file field');
      // The driver hands the file over a moment later, and now and then not at
      // all: it is offered again until the field holds it. A form sent without
      // it is refused by the field's own check.
      const chosen = () =>
        app.exec<boolean>(
          `return document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue?.files?.length === 1;`,
          fieldPath(RESTORE, 'Backup file'),
        );
      for (let tries = 0; tries < 5 && !(await chosen()); tries++) {
        await app.client.elementSendKeys(file, backupPath);
        await waitFor(chosen, { timeoutMs: 3_000, message: 'the backup file to be chosen' }).catch(
          () => undefined,
        );
      }
      expect(await chosen()).toBe(true);
      await typeInto(app, RESTORE, 'Backup passphrase', BACKUP_PASS);
      await app.client.elementClick(
        await element(
          app,
          `${RESTORE}//label[contains(., "I understand this replaces the current vault")]//input`,
          'the checkbox',
        ),
      );
      await clickButton(app, RESTORE, 'Restore backup');

      // The vault it replaces is saved first, under a backup passphrase of its own.
      await chooseBackupPassphrase(app);
      await saveAs(safetyPath);

      // The window locks and, with no password on this device, opens the restored vault at once.
      await waitFor(
        async () => {
          const titles = await listed(app).catch(() => []);
          return titles.length > 0 && titles.join() === 'alpha-tale';
        },
        { timeoutMs: 60_000, message: 'the restored library' },
      ).catch(async (error: Error) => {
        throw new Error(`${error.message}; the page says ${(await pageText(app)).slice(0, 600)}`);
      });
      expect(existsSync(safetyPath)).toBe(true);
      const safety = readFileSync(safetyPath, 'utf8');
      expect(JSON.parse(safety)).toMatchObject({ version: 1, app: 'read' });
      expect(safety).not.toBe(backup);
      await app.quit();

      // What was restored is what the next run opens.
      const again = await env.launch();
      try {
        await waitFor(async () => (await listed(again)).length > 0, {
          message: 'the library after a restart',
        });
        expect(await listed(again)).toEqual(['alpha-tale']);
      } finally {
        await again.quit();
      }
    } finally {
      await app.quit();
    }
  }, 300_000);
});
