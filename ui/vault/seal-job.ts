import { sealPlaintext, serializeEnvelope } from './cipher';
import { encodePlaintext, type AttachmentBytesCache } from './plaintext';
import { compareAndSwapWrite, type DeviceAccess } from './storage';

/** One save: the document to seal and the compare-and-swap that stores it. */
export interface VaultSaveJob {
  document: object;
  key: CryptoKey;
  salt: string;
  /** The envelope text this window last read or wrote (null: no vault yet). */
  expected: string | null;
  /** A legacy envelope to keep as the one-time recovery copy. */
  legacyCopy?: string | null;
  /** Given: store (record) or remove (null) device access with the write. */
  deviceAccess?: DeviceAccess | null;
}

/**
 * Seals a document that has passed the document check and stores it with a
 * compare-and-swap; resolves with the envelope text now stored.
 */
export async function sealCheckedAndStore(
  db: IDBDatabase,
  kind: string,
  job: VaultSaveJob,
  cache: AttachmentBytesCache,
): Promise<string> {
  const envelope = await sealPlaintext(encodePlaintext(job.document, cache), job.key, job.salt, kind);
  const text = serializeEnvelope(envelope);
  await compareAndSwapWrite(db, job.expected, text, job.legacyCopy ?? null, job.deviceAccess);
  return text;
}
