import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { newDocument } from '../records';
import { deriveVaultKey, newVaultKey, openVault, parseEnvelope } from './cipher';
import { RESTORE_MESSAGES } from './restore-job';
import {
  compareAndSwapWrite,
  openVaultDatabaseNamed,
  readCurrent,
  readDeviceAccess,
  STORAGE_MESSAGES,
} from './storage';
import { createVaultWriter, type VaultWriter } from './vault-writer';
import { deleteDatabase, foreignBackup } from './testing/vaults';

// A restore's steps through the save pipeline in the real engine: the backup
// read and proven in the worker, the stored vault compared, a backup file
// made there and the one compare-and-swap, and every refusal keeping the
// stored vault as it was.

const KIND = 'read';
const DATABASE = 'kavra-read-restore-test-v1';
const PASS = 'a backup for the winter';
const SALT = 'AAECAwQFBgcICQoLDA0ODw==';

const backupText = (prefs?: object) => foreignBackup(PASS, prefs);

const fileOf = (text: string) => new File([text], 'quib-read-2026-12-14.kavra', { type: 'application/json' });

let db: IDBDatabase;
let key: CryptoKey;
let writer: VaultWriter;
let stored: string;

beforeAll(async () => {
  await deleteDatabase(DATABASE);
  db = await openVaultDatabaseNamed(DATABASE);
  key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
});
afterAll(async () => {
  writer?.close();
  db?.close();
  await deleteDatabase(DATABASE);
});

/** A new writer (its own worker) over a vault this window has just saved. */
async function freshVault(): Promise<void> {
  writer?.close();
  writer = createVaultWriter({ kind: KIND, db, smallSaveChars: 0 });
  const doc = { ...newDocument(), prefs: { theme: 'light' } };
  stored = await writer.save({ document: doc, key, salt: SALT, expected: await readCurrent(db) });
}

describe('a restore through the save worker', () => {
  it('proves the file, compares, makes the backup file and replaces the vault with the text as read', async () => {
    await freshVault();
    const text = await backupText();
    const proof = await writer.openBackup(fileOf(text), PASS);
    const envelope = parseEnvelope(text, KIND);
    expect(proof.salt).toBe(envelope.salt);
    expect(proof.key.extractable).toBe(false);
    await expect(openVault(envelope, proof.key)).resolves.toMatchObject({ prefs: { theme: 'dark' } });

    expect(await writer.compareStored(stored)).toBe('same');
    const safety = await writer.fileOf(stored, 'application/json');
    expect(safety.type).toBe('application/json');
    expect(await safety.text()).toBe(stored);

    expect(await writer.replaceWithBackup(null)).toBe(text);
    expect(await readCurrent(db)).toBe(text);
    // The restore's write is the worker's last: a save expecting it goes through.
    const next = await writer.save({ document: newDocument(), key, salt: SALT, expected: text });
    expect(await readCurrent(db)).toBe(next);
  });

  it('stores the device key with the restored text from this thread', async () => {
    await freshVault();
    const text = await backupText({ theme: 'sepia' });
    const proof = await writer.openBackup(fileOf(text), PASS);
    expect(await writer.compareStored(stored)).toBe('same');
    expect(await writer.replaceWithBackup({ key: proof.key, salt: proof.salt })).toBe(text);
    expect(await readCurrent(db)).toBe(text);
    const access = await readDeviceAccess(db);
    expect(access?.salt).toBe(proof.salt);
    await expect(openVault(parseEnvelope(text, KIND), access!.key)).resolves.toMatchObject({
      prefs: { theme: 'sepia' },
    });
  });

  it('makes a backup under its own passphrase in the worker, and a wrong key makes none', async () => {
    await freshVault();
    const next = await newVaultKey(PASS);
    const file = await writer.resealFile(stored, key, next, 'application/json');
    expect(file.type).toBe('application/json');
    const text = await file.text();
    const envelope = parseEnvelope(text, KIND);
    expect(envelope.salt).toBe(next.salt);
    await expect(openVault(envelope, await deriveVaultKey(PASS, envelope.salt))).resolves.toMatchObject({
      prefs: { theme: 'light' },
    });
    const other = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['decrypt']);
    await expect(writer.resealFile(stored, other, next, 'application/json')).rejects.toThrow();
    expect(await readCurrent(db)).toBe(stored);
  });

  type Refusal = [string, () => Promise<string>, string];
  const refusals: Refusal[] = [
    ['a wrong passphrase', () => backupText(), 'not the passphrase'],
    ['another app kind', async () => (await backupText()).replace('"app":"read"', '"app":"note"'), PASS],
    ['a truncated file', async () => (await backupText()).slice(0, -40), PASS],
    ['JSON that is no backup', async () => '{"books":[]}', PASS],
  ];

  it.each(refusals)('refuses %s and writes nothing', async (_name, make, passphrase) => {
    await freshVault();
    await expect(writer.openBackup(fileOf(await make()), passphrase)).rejects.toThrow();
    await expect(writer.compareStored(stored)).rejects.toThrow(RESTORE_MESSAGES.notProven);
    await expect(writer.replaceWithBackup(null)).rejects.toThrow(RESTORE_MESSAGES.notProven);
    expect(await readCurrent(db)).toBe(stored);
  });

  it('keeps a vault another window wrote, whether before the comparison or after it', async () => {
    await freshVault();
    const text = await backupText();
    // Written before the comparison: the stored vault is not the one this window holds.
    await writer.openBackup(fileOf(text), PASS);
    await compareAndSwapWrite(db, stored, `${stored} `);
    expect(await writer.compareStored(stored)).toBe('other');
    await expect(writer.replaceWithBackup(null)).rejects.toThrow(RESTORE_MESSAGES.notChecked);
    expect(await readCurrent(db)).toBe(`${stored} `);
    await compareAndSwapWrite(db, `${stored} `, stored);

    // Written after it: the compare-and-swap refuses.
    await writer.openBackup(fileOf(text), PASS);
    expect(await writer.compareStored(stored)).toBe('same');
    await compareAndSwapWrite(db, stored, `${stored} `);
    await expect(writer.replaceWithBackup(null)).rejects.toMatchObject({
      message: STORAGE_MESSAGES.conflict,
      conflict: true,
    });
    expect(await readCurrent(db)).toBe(`${stored} `);
    // A window holding no vault text finds one stored: not its to replace.
    await writer.openBackup(fileOf(text), PASS);
    expect(await writer.compareStored(null)).toBe('other');
    await expect(writer.replaceWithBackup(null)).rejects.toThrow(RESTORE_MESSAGES.notChecked);
    expect(await readCurrent(db)).toBe(`${stored} `);
  });
});
