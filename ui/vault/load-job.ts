import { openDocument, type EditionKind, type VaultDocument } from '../records/base';
import { openVault, parseEnvelope } from './cipher';
import { readStoredChange, STORAGE_MESSAGES, VaultStorageError } from './storage';

export const VAULT_GONE = 'The vault is no longer available';

/** A look at the stored vault by a window that shares it with other windows. */
export interface VaultLoadJob {
  key: CryptoKey;
  /** The envelope text this window last read or wrote. */
  known: string | null;
  /** This window's window session. */
  session: string | null;
}

export type VaultLoad =
  | { kind: 'same' }
  | {
      kind: 'changed';
      /** The envelope text now stored: the next compare-and-swap expects it. */
      text: string;
      /** Checked and normalised. */
      document: VaultDocument;
      /** The stored document was of the legacy version 1. */
      legacy: boolean;
    };

/**
 * Reads, decrypts, checks and normalises the stored vault when another window
 * of this window's session changed it. A write from a window outside the
 * session is not taken over: the window that finds it fails with the
 * compare-and-swap's conflict sentence, as its write would.
 */
export async function loadStoredVault(db: IDBDatabase, kind: string, job: VaultLoadJob): Promise<VaultLoad> {
  const change = await readStoredChange(db, job.known, job.session);
  if (change.kind === 'same') return change;
  if (change.kind === 'gone') throw new Error(VAULT_GONE);
  if (!change.ownSession) throw new VaultStorageError(STORAGE_MESSAGES.conflict, true);
  const raw = (await openVault(parseEnvelope(change.text, kind), job.key)) as { version?: unknown };
  return {
    kind: 'changed',
    text: change.text,
    document: openDocument(raw, kind as EditionKind),
    legacy: raw.version === 1,
  };
}
