// Encrypted backups: the vault envelope saved as a file, and a file's
// envelope put in place of the stored vault. A backup is always encrypted;
// a restore always saves a backup of the vault it replaces first, and never
// writes over a vault this window has not unlocked.
import { signal } from '@preact/signals';
import type { SaveOutcome } from '../kit/download';
import { ENVELOPE_MAX_CHARS } from './cipher';
import type { StoredComparison } from './restore-job';
import type { DeviceAccess, EnvelopeHeader } from './session-types';

export const BACKUP_MESSAGES = {
  openFirst: 'Open your space first',
  cancelled: 'Backup cancelled',
  started: 'Backup download started. Check that the file was saved.',
  notSaved: 'The backup was not saved.',
  saveFailed: 'The backup could not be saved there. Choose another folder and try again.',
  tooLarge: 'Backup exceeds 96 MiB',
  unlockFirst: 'Unlock the current vault before replacing it',
  restored: 'Backup restored. Unlock with its passphrase.',
  restoreFailed: 'Restore failed. Check the app, passphrase and backup. Your current vault was kept.',
  peersAbort: 'Import could not complete. Return to your draft.',
  chooseTitle: 'Choose a backup passphrase',
} as const;

export const BACKUP_MIME = 'application/json';
export const BACKUP_ACCEPT = '.kavra,application/json';

/** "quib-read-2026-12-14.kavra": the edition and today's date in UTC. */
export function backupFileName(kind: string, now: Date): string {
  return `quib-${kind}-${now.toISOString().slice(0, 10)}.kavra`;
}

/** What a backup needs from the window's vault session. */
export interface BackupHost {
  kind: string;
  now(): Date;
  /** The envelope text this window last read or wrote; null without a vault. */
  envelope(): string | null;
  /** The unlocked key and its salt; null while locked. */
  unlockedKey(): DeviceAccess | null;
  isProtected(): boolean;
  isUnlocked(): boolean;
  /** Picks up other windows' writes. */
  refresh(): Promise<void>;
  /** Saves everything the workspace holds. */
  flush(): Promise<void>;
  askPassphrase(title: string): Promise<string | null>;
  /** A backup file of the stored envelope re-encrypted under a new key made from `passphrase`. */
  reseal(passphrase: string): Promise<Blob>;
  /** A backup file of an envelope text. */
  fileOf(text: string): Promise<Blob>;
  saveFile(file: Blob, name: string): Promise<SaveOutcome>;
  /**
   * Reads a backup file once and proves it: parses, derives the key from the
   * passphrase, decrypts and checks. The text read is what `replace` stores.
   */
  openBackup(file: Blob, passphrase: string): Promise<{ header: EnvelopeHeader; key: CryptoKey }>;
  /** Waits for windows being opened and makes every other window of the session save. */
  prepareWindows(): Promise<void>;
  lockWindows(): void;
  abortWindows(reason: string): void;
  /** The stored vault next to the envelope this window unlocked ('other' for a locked window's). */
  compareStored(): Promise<StoredComparison>;
  /**
   * The one compare-and-swap: the opened backup's text as read, in place of
   * the stored text `compareStored` found; resolves with the text now stored.
   */
  replace(deviceAccess: DeviceAccess | null): Promise<string>;
  /** The replaced vault is now this window's: its envelope becomes `text`. */
  adopt(text: string): void;
  lock(): Promise<void>;
  busy: { value: boolean };
  notice: { value: string };
  status: { value: string };
}

/** The sentence for a saved backup, or the error for one that was not saved. */
function savedText(outcome: SaveOutcome): string {
  switch (outcome.kind) {
    case 'saved':
      return `Backup saved to ${outcome.path}.`;
    case 'downloaded':
      return BACKUP_MESSAGES.started;
    case 'cancelled':
      throw new Error(BACKUP_MESSAGES.notSaved);
    case 'failed':
      throw new Error(BACKUP_MESSAGES.saveFailed);
  }
}

export class VaultBackup {
  /** The restore dialog: open, its file, passphrase and confirmation. */
  readonly dialogOpen = signal(false);
  readonly file = signal<File | null>(null);
  readonly passphrase = signal('');
  readonly confirmed = signal(false);

  constructor(private readonly host: BackupHost) {}

  /** The backup file: the stored envelope, or with protection off a new one under a backup passphrase. */
  async content(): Promise<Blob> {
    const { host } = this;
    if (host.envelope() === null || !host.unlockedKey()) throw new Error(BACKUP_MESSAGES.openFirst);
    await host.refresh();
    const stored = host.envelope();
    if (stored === null) throw new Error(BACKUP_MESSAGES.openFirst);
    if (host.isProtected()) return host.fileOf(stored);
    const passphrase = await host.askPassphrase(BACKUP_MESSAGES.chooseTitle);
    if (passphrase === null) throw new Error(BACKUP_MESSAGES.cancelled);
    await host.flush();
    return host.reseal(passphrase);
  }

  /**
   * Saves a backup file; resolves with the sentence that says where it went
   * (also put on the session's status line when `announce`). A save the user
   * cancelled, or one that failed, rejects.
   */
  async exportBackup(announce = true): Promise<string> {
    const { host } = this;
    if (host.envelope() === null) return '';
    await host.flush();
    const file = await this.content();
    const outcome = await host.saveFile(file, backupFileName(host.kind, host.now()));
    const sentence = savedText(outcome);
    if (announce) host.status.value = sentence;
    return sentence;
  }

  openDialog(): void {
    this.dialogOpen.value = true;
  }

  /** Cancel, Escape or a press outside: ignored while a restore runs. */
  closeDialog(): void {
    if (this.host.busy.value) return;
    this.clearDialog();
    this.dialogOpen.value = false;
  }

  private clearDialog(): void {
    this.passphrase.value = '';
    this.confirmed.value = false;
    this.file.value = null;
  }

  /** The restore dialog's submit. */
  async restore(): Promise<void> {
    const { host } = this;
    const file = this.file.peek();
    if (!file || !this.confirmed.peek() || host.busy.value) return;
    const passphrase = this.passphrase.peek();
    host.busy.value = true;
    host.notice.value = '';
    try {
      if (file.size > ENVELOPE_MAX_CHARS) throw new Error(BACKUP_MESSAGES.tooLarge);
      // The file is read once: the text proven here is the text stored below.
      const { header, key } = await host.openBackup(file, passphrase);
      if (host.isUnlocked()) {
        await host.prepareWindows();
        await host.flush();
        // The others' saves are this window's to see before it compares.
        await host.refresh();
      }
      const stored = await host.compareStored();
      if (stored === 'other') throw new Error(BACKUP_MESSAGES.unlockFirst);
      if (stored === 'same') await this.exportBackup(true);
      const deviceAccess = host.isProtected() ? null : { key, salt: header.salt };
      const text = await host.replace(deviceAccess);
      host.adopt(text);
      host.lockWindows();
      await host.lock();
      this.clearDialog();
      this.dialogOpen.value = false;
      host.status.value = BACKUP_MESSAGES.restored;
    } catch {
      host.abortWindows(BACKUP_MESSAGES.peersAbort);
      // One sentence for every reason: the stored vault is untouched.
      host.notice.value = BACKUP_MESSAGES.restoreFailed;
    } finally {
      this.passphrase.value = '';
      host.busy.value = false;
    }
  }
}
