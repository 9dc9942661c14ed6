// Proving a backup file before a restore: parse its envelope, derive the key
// from the backup passphrase and decrypt it. For a large vault the parsing and
// decoding take hundreds of milliseconds, so a worker does it and this window
// only gets the salt and the derived key back.
import { deriveVaultKey, openVault, parseEnvelope } from './cipher';

export interface BackupProof {
  salt: string;
  key: CryptoKey;
}

export interface ProofRequest {
  file: Blob;
  passphrase: string;
  kind: string;
}

export type ProofReply = { ok: true; salt: string; key: CryptoKey } | { ok: false; message: string };

/** Proves the backup text on this thread; the decrypted document is not kept. */
export async function proveBackupText(text: string, passphrase: string, kind: string): Promise<BackupProof> {
  const envelope = parseEnvelope(text, kind);
  const key = await deriveVaultKey(passphrase, envelope.salt);
  await openVault(envelope, key);
  return { salt: envelope.salt, key };
}

function defaultWorker(): Worker {
  return new Worker(new URL('./backup-proof.worker.ts', import.meta.url), {
    type: 'module',
    name: 'kavra-backup-proof',
  });
}

/**
 * Proves a backup file in a worker of its own (only the file's handle
 * crosses); on this thread where workers are missing (`worker` null) or the
 * worker could not start.
 */
export async function proveBackupFile(
  file: Blob,
  passphrase: string,
  kind: string,
  worker: (() => Worker) | null = typeof Worker === 'function' ? defaultWorker : null,
): Promise<BackupProof> {
  let started: Worker | null = null;
  try {
    started = worker?.() ?? null;
  } catch {
    started = null;
  }
  if (!started) return proveBackupText(await file.text(), passphrase, kind);
  const running = started;
  try {
    return await new Promise<BackupProof>((resolve, reject) => {
      running.onmessage = ({ data }: MessageEvent<ProofReply>) =>
        data.ok ? resolve({ salt: data.salt, key: data.key }) : reject(new Error(data.message));
      running.onerror = () => reject(new Error('The backup could not be read.'));
      running.onmessageerror = () => reject(new Error('The backup could not be read.'));
      running.postMessage({ file, passphrase, kind } satisfies ProofRequest);
    });
  } finally {
    running.terminate();
  }
}
