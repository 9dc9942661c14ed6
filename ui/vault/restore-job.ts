// A restore's work on the stored vault, in the order the restore dialog runs
// it: the backup file is read once and proven (parsed, its key derived from
// the backup passphrase, decrypted and checked), the stored vault is compared
// with the text the window holds, and then the one compare-and-swap puts the
// proven text in place of the checked one. The same steps run in the save
// worker, which then also holds the stored text, so a large vault never
// crosses the window's thread; and on the window's thread where there is no
// worker.
import { openDocument, type EditionKind } from '../records/base';
import { deriveVaultKey, openVault, parseEnvelope, sealedEnvelopeText, sealVault } from './cipher';
import { compareAndSwapWriteProduced, readStoredChange, type DeviceAccess } from './storage';

export interface BackupProof {
  salt: string;
  key: CryptoKey;
}

/** What `current` holds next to the text a window knows. */
export type StoredComparison = 'none' | 'same' | 'other';

export const RESTORE_MESSAGES = {
  notProven: 'The backup has not been opened.',
  notChecked: 'The stored vault has not been compared.',
} as const;

// The salt of an envelope as written: its own field near the top. Only a
// head start for the key derivation; the full parse decides.
const SALT_FIELD = /"salt"\s*:\s*"([A-Za-z0-9+/=]{1,64})"/;

/**
 * Parses a backup text, derives its key from the passphrase and decrypts it;
 * the document is not kept. The key derivation runs in the engine while the
 * text is parsed, when the salt can be read off the text's head.
 */
export async function proveBackupText(text: string, passphrase: string, kind: string): Promise<BackupProof> {
  const early = SALT_FIELD.exec(text.slice(0, 1024))?.[1];
  const deriving = early !== undefined ? deriveVaultKey(passphrase, early) : null;
  deriving?.catch(() => undefined);
  const envelope = parseEnvelope(text, kind);
  const key =
    deriving && envelope.salt === early ? await deriving : await deriveVaultKey(passphrase, envelope.salt);
  await openVault(envelope, key);
  return { salt: envelope.salt, key };
}

/**
 * The envelope `text` opened with `key` and sealed again under `next`: a
 * backup under its own passphrase. A version-1 document is brought to the
 * current form first, as only checked documents are sealed.
 */
export async function resealText(
  text: string,
  key: CryptoKey,
  next: DeviceAccess,
  kind: string,
): Promise<string> {
  const raw = await openVault(parseEnvelope(text, kind), key);
  const document = openDocument(raw, kind as EditionKind);
  return sealedEnvelopeText(await sealVault(document, next.key, next.salt, kind));
}

/** One restore in progress: the proven text and, once compared, the stored text it replaces. */
export class RestoreJob {
  #text: string | null = null;
  /** The stored text found equal to the window's (null: no vault stored); undefined until compared. */
  #expected: string | null | undefined = undefined;

  /** Reads the file once and proves it; the text read is the one a later write stores. */
  async open(file: Blob, passphrase: string, kind: string): Promise<BackupProof> {
    this.#text = null;
    this.#expected = undefined;
    const text = await file.text();
    const proof = await proveBackupText(text, passphrase, kind);
    this.#text = text;
    return proof;
  }

  /**
   * Compares the stored vault with `known`, the text the window last read or
   * wrote (null for a window that holds none). Only 'none' and 'same' allow
   * the write.
   */
  async compare(db: IDBDatabase, known: string | null): Promise<StoredComparison> {
    this.#expected = undefined;
    // The record of the last write answers for an unchanged vault; the
    // write's compare-and-swap compares whole texts all the same.
    const change = await readStoredChange(db, known, null);
    if (change.kind === 'gone') {
      this.#expected = null;
      return 'none';
    }
    if (change.kind === 'same' && known !== null) {
      this.#expected = known;
      return 'same';
    }
    return 'other';
  }

  /** The proven text, for a write that must run elsewhere. */
  get text(): string {
    if (this.#text === null) throw new Error(RESTORE_MESSAGES.notProven);
    return this.#text;
  }

  /** The compared stored text (null: none), for a write that must run elsewhere. */
  get expected(): string | null {
    if (this.#expected === undefined) throw new Error(RESTORE_MESSAGES.notChecked);
    return this.#expected;
  }

  /**
   * The one compare-and-swap: the proven text in place of the compared one,
   * exactly as read, no legacy copy; resolves with the text now stored.
   * `onPut` hears the text once the stored one has matched, while the
   * engine still writes it.
   */
  async write(
    db: IDBDatabase,
    deviceAccess: DeviceAccess | null,
    onPut?: (text: string) => void,
  ): Promise<string> {
    const { text, expected } = this;
    this.clear();
    await compareAndSwapWriteProduced(db, expected, text, null, deviceAccess, onPut);
    return text;
  }

  clear(): void {
    this.#text = null;
    this.#expected = undefined;
  }
}
