// @vitest-environment happy-dom
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BACKUP_MESSAGES, backupFileName } from './backup';
import { deriveVaultKey, openVault, parseEnvelope } from './cipher';
import type { VaultSession } from './session';
import { vaultApi } from './session-api';
import { openVaultDatabase, readCurrent, readDeviceAccess } from './storage';
import { SessionHarness } from './testing/session-harness';
import { foreignBackup as sealedBackup } from './testing/vaults';

const PASS = 'correct horse battery staple';
const BACKUP_PASS = 'a backup passphrase of my own';

let harness: SessionHarness;
beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  harness = new SessionHarness();
});
afterEach(() => harness.dispose());

async function stored(): Promise<{ current: string | null; salt: string | null }> {
  const db = await openVaultDatabase('read');
  const current = await readCurrent(db);
  const access = await readDeviceAccess(db);
  db.close();
  return { current, salt: access?.salt ?? null };
}

/** Answers the next passphrase prompt of `session` (null cancels it). */
async function answerPrompt(session: VaultSession, passphrase: string | null) {
  await vi.waitFor(() => expect(session.prompt.value).not.toBeNull(), { timeout: 15_000 });
  const request = session.prompt.value!;
  request.resolve(passphrase);
  return request.title;
}

async function unlockWith(session: VaultSession) {
  await session.unlock(PASS);
}

async function protect(session: VaultSession) {
  const done = session.protectionChange(true);
  await answerPrompt(session, PASS);
  await done;
}

/** An unlocked window; protected windows are unlocked again after protection locked them. */
async function unlockedWindow(protectedVault: boolean) {
  const first = harness.window();
  await first.session.start();
  if (!protectedVault) return first;
  await protect(first.session);
  const again = harness.window();
  await again.session.start();
  await unlockWith(again.session);
  expect(again.session.unlocked.value).toBe(true);
  return again;
}

/** A backup made by another installation: its own salt, key and library. */
const foreignBackup = (passphrase = BACKUP_PASS, prefs?: object) => sealedBackup(passphrase, prefs);

async function openedWith(text: string, passphrase: string) {
  const envelope = parseEnvelope(text, 'read');
  return openVault(envelope, await deriveVaultKey(passphrase, envelope.salt));
}

function chooseBackup(session: VaultSession, text: string, passphrase: string) {
  session.backup.openDialog();
  session.backup.file.value = new File([text], 'quib-read-2026-12-01.kavra', { type: 'application/json' });
  session.backup.passphrase.value = passphrase;
  session.backup.confirmed.value = true;
}

describe('export', () => {
  it('with protection on saves the stored text byte for byte, under the dated name', async () => {
    const window = await unlockedWindow(true);
    await window.session.backup.exportBackup();
    const [file] = window.env.page.saved;
    expect(file?.text).toBe((await stored()).current);
    expect(file?.name).toBe('quib-read-2026-12-14.kavra');
    expect(file?.mime).toBe('application/json');
    expect(window.session.status.value).toBe(BACKUP_MESSAGES.started);
    expect(backupFileName('read', new Date(Date.UTC(2026, 0, 2, 23, 59)))).toBe('quib-read-2026-01-02.kavra');
  });

  it('with protection off asks for a backup passphrase and seals a new envelope every time', async () => {
    const window = await unlockedWindow(false);
    const texts: string[] = [];
    for (let i = 0; i < 2; i += 1) {
      const saving = window.session.backup.exportBackup();
      expect(await answerPrompt(window.session, BACKUP_PASS)).toBe(BACKUP_MESSAGES.chooseTitle);
      await saving;
      texts.push(window.env.page.saved[i]!.text);
    }
    expect(texts[0]).not.toBe(texts[1]);
    expect(parseEnvelope(texts[0]!, 'read').salt).not.toBe(parseEnvelope(texts[1]!, 'read').salt);
    for (const text of texts) {
      expect(await openedWith(text, BACKUP_PASS)).toEqual(
        JSON.parse(JSON.stringify(window.session.document.value)),
      );
    }
  });

  it.each([
    ['a cancelled passphrase prompt', null, { kind: 'downloaded' } as const, BACKUP_MESSAGES.cancelled],
    ['a cancelled Save dialog', BACKUP_PASS, { kind: 'cancelled' } as const, BACKUP_MESSAGES.notSaved],
    ['a Save dialog that failed', BACKUP_PASS, { kind: 'failed' } as const, BACKUP_MESSAGES.saveFailed],
  ])('%s is an error and no status', async (_, answer, outcome, message) => {
    const window = await unlockedWindow(false);
    window.env.page.outcome = outcome;
    const saving = window.session.backup.exportBackup();
    await answerPrompt(window.session, answer);
    await expect(saving).rejects.toThrow(message);
    expect(window.session.status.value).toBe('');
  });

  it('names the place the desktop app saved it at', async () => {
    const window = await unlockedWindow(true);
    window.env.page.outcome = { kind: 'saved', path: '/home/reader/Backups/quib-read-2026-12-14.kavra' };
    await expect(window.session.backup.exportBackup(false)).resolves.toBe(
      'Backup saved to /home/reader/Backups/quib-read-2026-12-14.kavra.',
    );
    expect(window.session.status.value).toBe('');
  });
});

describe('restore', () => {
  it('checks the backup, saves the windows, saves a backup of the replaced vault, replaces it once, and locks', async () => {
    const log: string[] = [];
    const api = vaultApi({ worker: null });
    const traced = {
      ...api,
      openBackup: (...args: Parameters<typeof api.openBackup>) => (log.push('open'), api.openBackup(...args)),
      compareStored: (...args: Parameters<typeof api.compareStored>) => (
        log.push('read'),
        api.compareStored(...args)
      ),
      replaceWithBackup: (...args: Parameters<typeof api.replaceWithBackup>) => (
        log.push('replace'),
        api.replaceWithBackup(...args)
      ),
    };
    const first = harness.window();
    await first.session.start();
    await protect(first.session);
    const window = harness.window({}, undefined, traced);
    await window.session.start();
    await unlockWith(window.session);
    window.workspace.flush.mockImplementation(async () => void log.push('flush'));
    window.env.saveFile = vi.fn(async (file: Blob) => {
      log.push('save');
      window.env.page.saved.push({ text: await file.text(), name: '', mime: file.type });
      return { kind: 'downloaded' as const };
    });
    window.env.reload.mockImplementation(() => void log.push('reload'));
    const before = (await stored()).current;
    const backup = await foreignBackup();
    log.length = 0;

    chooseBackup(window.session, backup, BACKUP_PASS);
    await window.session.backup.restore();

    expect(log).toEqual(['open', 'flush', 'read', 'flush', 'save', 'replace', 'reload']);
    expect(window.env.page.saved[0]?.text).toBe(before);
    expect((await stored()).current).toBe(backup);
    // Protection on: the restored vault asks for its own passphrase.
    expect((await stored()).salt).toBeNull();
    expect(window.session.backup.dialogOpen.value).toBe(false);
    expect(window.session.backup.passphrase.value).toBe('');
    expect(window.session.backup.file.value).toBeNull();
    expect(window.session.status.value).toBe(BACKUP_MESSAGES.restored);
    expect(window.session.notice.value).toBe('');
  });

  it('with protection off keeps the restored vault opening on this device', async () => {
    const window = await unlockedWindow(false);
    const backup = await foreignBackup();
    chooseBackup(window.session, backup, BACKUP_PASS);
    const restoring = window.session.backup.restore();
    expect(await answerPrompt(window.session, BACKUP_PASS)).toBe(BACKUP_MESSAGES.chooseTitle);
    await restoring;
    expect(window.env.reload).toHaveBeenCalledTimes(1);
    expect((await stored()).current).toBe(backup);
    expect((await stored()).salt).toBe(parseEnvelope(backup, 'read').salt);
    const next = harness.window();
    await next.session.start();
    expect(next.session.unlocked.value).toBe(true);
    expect(next.session.document.value.prefs).toEqual({ theme: 'dark' });
  });

  type Case = [string, (window: Awaited<ReturnType<typeof unlockedWindow>>) => Promise<[string, string]>];
  const cases: Case[] = [
    [
      'a backup of another app',
      async () => [(await foreignBackup()).replace('"app":"read"', '"app":"notes"'), BACKUP_PASS],
    ],
    ['a wrong passphrase', async () => [await foreignBackup(), 'not the backup passphrase']],
    ['a truncated file', async () => [(await foreignBackup()).slice(0, 120), BACKUP_PASS]],
    ['a JSON file that is no backup', async () => ['{"books":["one","two"]}', BACKUP_PASS]],
    [
      "a write by a window outside this window's session",
      async () => {
        const outsider = harness.window();
        await outsider.session.start();
        await outsider.session.save({ ...outsider.session.document.value, prefs: { theme: 'light' } });
        return [await foreignBackup(), BACKUP_PASS];
      },
    ],
    [
      'a cancelled passphrase for the backup of the replaced vault',
      async (window) => {
        void answerPrompt(window.session, null);
        return [await foreignBackup(), BACKUP_PASS];
      },
    ],
  ];

  it.each(cases)('%s: nothing is replaced or saved, and one sentence says so', async (_, make) => {
    const window = await unlockedWindow(false);
    const [text, passphrase] = await make(window);
    const before = await stored();
    chooseBackup(window.session, text, passphrase);
    await window.session.backup.restore();
    expect(await stored()).toEqual(before);
    expect(window.env.page.saved).toEqual([]);
    expect(window.env.reload).not.toHaveBeenCalled();
    expect(window.session.notice.value).toBe(BACKUP_MESSAGES.restoreFailed);
    expect(window.session.busy.value).toBe(false);
    expect(window.session.backup.passphrase.value).toBe('');
    expect(window.session.backup.dialogOpen.value).toBe(true);
  });

  it('a locked window does not replace the vault it has not unlocked', async () => {
    const first = harness.window();
    await first.session.start();
    await protect(first.session);
    const locked = harness.window();
    await locked.session.start();
    expect(locked.session.unlocked.value).toBe(false);
    const before = await stored();
    chooseBackup(locked.session, await foreignBackup(), BACKUP_PASS);
    await locked.session.backup.restore();
    expect(await stored()).toEqual(before);
    expect(locked.session.notice.value).toBe(BACKUP_MESSAGES.restoreFailed);
  });

  it('runs only with a file and the confirmation, and closing the dialog clears it unless a restore runs', async () => {
    const window = await unlockedWindow(true);
    chooseBackup(window.session, await foreignBackup(), BACKUP_PASS);
    window.session.backup.confirmed.value = false;
    await window.session.backup.restore();
    expect(window.env.page.saved).toEqual([]);
    window.session.busy.value = true;
    window.session.backup.closeDialog();
    expect(window.session.backup.dialogOpen.value).toBe(true);
    window.session.busy.value = false;
    window.session.backup.closeDialog();
    expect(window.session.backup.dialogOpen.value).toBe(false);
    expect(window.session.backup.file.value).toBeNull();
    expect(window.session.backup.passphrase.value).toBe('');
  });
});
