import { sealedEnvelopeText, sealPlaintext, type VaultEnvelope } from './cipher';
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
  /** The writer's window session, recorded with the write; none for a window on its own. */
  session?: string | null;
}

/**
 * Stored texts under this many characters are replaced by sealing first and
 * then writing in the same breath as reading: the transaction then needs one
 * round trip to the engine less, which is most of the cost of a small save.
 * Larger ones take longer to read back than to seal, and the two overlap.
 */
const SEAL_FIRST_CHARS = 256 * 1024;

/**
 * Checks and seals a document and stores it with a compare-and-swap;
 * resolves with the envelope text now stored. A document that fails its check
 * writes nothing.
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
    // The encryption runs on the engine's own thread while the document is
    // checked here. A refused document puts nothing, and its refusal is
    // reported before anything the encoding or sealing found.
    let sealing: Promise<VaultEnvelope>;
    try {
      sealing = sealPlaintext(encodePlaintext(job.document, cache), job.key, job.salt, kind);
    } catch (error) {
      checkSealable(job.document, kind);
      throw error;
    }
    try {
      checkSealable(job.document, kind);
    } catch (error) {
      sealing.catch(() => undefined);
      throw error;
    }
    text = sealedEnvelopeText(await sealing);
    return text;
  };
  const sealFirst = (job.expected?.length ?? 0) < SEAL_FIRST_CHARS;
  await compareAndSwapWriteProduced(
    db,
    job.expected,
    sealFirst ? await produce() : produce,
    job.legacyCopy ?? null,
    job.deviceAccess,
    onPut,
    job.session ?? null,
  );
  return text;
}
