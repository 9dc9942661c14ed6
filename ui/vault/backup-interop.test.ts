// @vitest-environment happy-dom
// Backups against an implementation written only from docs/vault-format.md
// (tests/interop/backup.py, Python's `cryptography` package): what the app
// exports opens there, and what it writes restores here.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { encodeBase64 } from '../kit/base64';
import { BACKUP_MESSAGES } from './backup';
import type { VaultSession } from './session';
import { openVaultDatabase, readCurrent } from './storage';
import { SessionHarness } from './testing/session-harness';

// The suite runs from the project folder.
const SCRIPT = resolve('tests/interop/backup.py');
// Not ASCII, so both sides must agree on UTF-8 without normalising.
const PASSPHRASE = 'Zwölf Boxkämpfer jagen Viktor – 夜の読書';

let harness: SessionHarness;
let dir: string;
beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  harness = new SessionHarness();
  dir = mkdtempSync(join(tmpdir(), 'quib-interop-'));
});
afterEach(() => {
  harness.dispose();
  rmSync(dir, { recursive: true, force: true });
});

function python(args: string[], input?: string): string {
  return execFileSync('python3', [SCRIPT, ...args], {
    env: { ...process.env, QUIB_BACKUP_PASSPHRASE: PASSPHRASE },
    input,
    encoding: 'utf8',
    timeout: 60_000,
  });
}

async function answerPrompt(session: VaultSession, passphrase: string) {
  await vi.waitFor(() => expect(session.prompt.value).not.toBeNull(), { timeout: 15_000 });
  session.prompt.value?.resolve(passphrase);
}

/** A library with one stored book file, written through the session. */
async function libraryWindow() {
  const window = harness.window();
  await window.session.start();
  const bytes = new TextEncoder().encode('Chapter one.\n\nIt was a quiet evening by the river.');
  const doc = window.session.document.value;
  const library = {
    ...doc,
    prefs: { theme: 'dark', 'read.librarySort': 'title' },
    notebook: {
      attachments: [
        {
          id: `book-${'ab'.repeat(32)}`,
          note: 'note:6f1c2d3e-4a5b-4c6d-8e7f-9a0b1c2d3e4f',
          name: 'evening.txt',
          mime: 'text/plain',
          size: bytes.length,
          data: encodeBase64(bytes),
          added: '2026-12-14T09:30:00',
        },
      ],
      bookmarks: [],
      history: [],
      templates: [],
      views: [],
      reading: {},
    },
  };
  await window.session.save(library);
  // What the workspace would hold after that save.
  window.session.document.value = library;
  return window;
}

describe('backups read by an independent implementation', () => {
  it('a backup exported with protection off opens with PBKDF2-SHA256 and AES-GCM alone', async () => {
    const window = await libraryWindow();
    const exporting = window.session.backup.exportBackup();
    await answerPrompt(window.session, PASSPHRASE);
    await exporting;
    const file = join(dir, window.env.page.saved[0]!.name);
    writeFileSync(file, window.env.page.saved[0]!.text, 'utf8');
    const opened = JSON.parse(python(['open', file])) as Record<string, unknown>;
    expect(opened).toEqual(JSON.parse(JSON.stringify(window.session.document.value)));
    const attachments = (opened.notebook as { attachments: { data: string }[] }).attachments;
    expect(Buffer.from(attachments[0]!.data, 'base64').toString('utf8')).toContain('quiet evening');
  });

  it('an envelope written there restores here, byte for byte, and opens with its passphrase', async () => {
    const source = await libraryWindow();
    const document = { ...source.session.document.value, prefs: { theme: 'dark', written: 'elsewhere' } };
    const file = join(dir, 'quib-read-2026-12-14.kavra');
    python(['seal', file], JSON.stringify(document));
    const text = readFileSync(file, 'utf8');

    // A fresh installation restores it, protected by a passphrase of its own.
    globalThis.indexedDB = new IDBFactory();
    const fresh = harness.window();
    await fresh.session.start();
    const protecting = fresh.session.protectionChange(true);
    await answerPrompt(fresh.session, 'the passphrase of this device');
    await protecting;
    const again = harness.window();
    await again.session.start();
    await again.session.unlock('the passphrase of this device');
    again.session.backup.openDialog();
    again.session.backup.file.value = new File([text], 'quib-read-2026-12-14.kavra');
    again.session.backup.passphrase.value = PASSPHRASE;
    again.session.backup.confirmed.value = true;
    await again.session.backup.restore();
    expect(again.session.status.value).toBe(BACKUP_MESSAGES.restored);
    const db = await openVaultDatabase('read');
    expect(await readCurrent(db)).toBe(text);
    db.close();

    const reopened = harness.window();
    await reopened.session.start();
    await reopened.session.unlock(PASSPHRASE);
    expect(reopened.session.unlocked.value).toBe(true);
    expect(reopened.session.document.value.prefs).toEqual({ theme: 'dark', written: 'elsewhere' });
  });
});
