// Vaults and databases made in code for the vault tests (unit and real-engine).
import { encodeBase64 } from '../../kit/base64';
import { newDocument } from '../../records';
import { newVaultKey, sealVault, serializeEnvelope } from '../cipher';

/** Removes a test's own database; resolves whether or not it existed or was held open. */
export function deleteDatabase(name: string): Promise<void> {
  return new Promise((resolve) => {
    const request = indexedDB.deleteDatabase(name);
    request.onsuccess = request.onerror = request.onblocked = () => resolve();
  });
}

/** Base64 of random bytes: book files that neither compress nor repeat. */
export function randomBase64(bytes: number): string {
  const out = new Uint8Array(bytes);
  for (let i = 0; i < bytes; i += 65536) crypto.getRandomValues(out.subarray(i, i + 65536));
  return encodeBase64(out);
}

/** A backup made by another installation: its own salt, key and library. */
export async function foreignBackup(passphrase: string, prefs: object = { theme: 'dark' }): Promise<string> {
  const { key, salt } = await newVaultKey(passphrase);
  return serializeEnvelope(await sealVault({ ...newDocument(), prefs }, key, salt, 'read'));
}
