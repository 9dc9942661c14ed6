import { sealedEnvelopeText, sealPlaintext } from './cipher';
import { checkSealable } from './document-check';
import { encodePlaintext, type AttachmentBytesCache } from './plaintext';
import { compareAndSwapWriteProduced, type DeviceAccess } from './storage';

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
 * Checks and seals a document and stores it with a compare-and-swap;
 * resolves with the envelope text now stored. A document that fails its check
 * writes nothing. Checking and sealing run while the transaction reads the
 * stored envelope back.
 */
export async function sealAndStore(
  db: IDBDatabase,
  kind: string,
  job: VaultSaveJob,
  cache: AttachmentBytesCache,
  onPut?: (text: string) => void,
): Promise<string> {
  let text = '';
  const produce = async () => {
    // A refusal here aborts the transaction before anything is put.
    checkSealable(job.document, kind);
    const plaintext = encodePlaintext(job.document, cache);
    text = sealedEnvelopeText(await sealPlaintext(plaintext, job.key, job.salt, kind));
    return text;
  };
  await compareAndSwapWriteProduced(
    db,
    job.expected,
    produce,
    job.legacyCopy ?? null,
    job.deviceAccess,
    onPut,
  );
  return text;
}
