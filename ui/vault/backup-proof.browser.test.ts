import { describe, expect, it } from 'vitest';
import { newDocument } from '../records';
import { proveBackupFile } from './backup-proof';
import { newVaultKey, openVault, parseEnvelope, sealVault, serializeEnvelope } from './cipher';

const KIND = 'read';
const PASS = 'a backup for the winter';

async function backupText(): Promise<string> {
  const { key, salt } = await newVaultKey(PASS);
  return serializeEnvelope(await sealVault(newDocument(), key, salt, KIND));
}

const file = (text: string) => new File([text], 'quib-read-2026-12-14.kavra', { type: 'application/json' });

describe('a backup file proved in a worker', () => {
  it('gives back the salt and a key that opens the file', async () => {
    const text = await backupText();
    const proof = await proveBackupFile(file(text), PASS, KIND);
    const envelope = parseEnvelope(text, KIND);
    expect(proof.salt).toBe(envelope.salt);
    expect(proof.key.extractable).toBe(false);
    await expect(openVault(envelope, proof.key)).resolves.toMatchObject({ version: 2 });
  });

  it.each([
    ['a wrong passphrase', async () => file(await backupText()), 'not the passphrase'],
    [
      'another app kind',
      async () => file((await backupText()).replace('"app":"read"', '"app":"note"')),
      PASS,
    ],
    ['a truncated file', async () => file((await backupText()).slice(0, -40)), PASS],
    ['JSON that is no backup', async () => file('{"books":[]}'), PASS],
  ])('refuses %s', async (_name, make, passphrase) => {
    await expect(proveBackupFile(await make(), passphrase, KIND)).rejects.toThrow();
  });
});
