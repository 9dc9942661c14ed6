import { createCipheriv, createDecipheriv, pbkdf2Sync, randomBytes } from 'node:crypto';
import { beforeAll, describe, expect, it } from 'vitest';
import {
  CIPHER_MESSAGES,
  deriveVaultKey,
  newVaultKey,
  openVault,
  parseEnvelope,
  sealedEnvelopeText,
  sealVault,
  serializeEnvelope,
  type VaultEnvelope,
} from './cipher';
import { newDocument } from '../records';

const PASSPHRASE = 'correct horse battery staple ✓';
const SALT = 'q83vEjRWeJCrze8SNFZ4kA==';
// The format as documented for other implementations, written out in full.
const AAD = `quib-read-vault/1:read:PBKDF2-SHA256:600000:${SALT}`;
const doc = { ...newDocument(), prefs: { 'read.importFolder': 'Žetev — 收获 🌾' } };

let key: CryptoKey;
let rawKey: Buffer;
beforeAll(async () => {
  key = await deriveVaultKey(PASSPHRASE, SALT);
  rawKey = pbkdf2Sync(Buffer.from(PASSPHRASE, 'utf8'), Buffer.from(SALT, 'base64'), 600000, 32, 'sha256');
});

function nodeSeal(plaintext: Buffer, aad = AAD, salt = SALT): string {
  const iv = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', rawKey, iv);
  cipher.setAAD(Buffer.from(aad, 'utf8'));
  const body = Buffer.concat([cipher.update(plaintext), cipher.final(), cipher.getAuthTag()]);
  return JSON.stringify({
    version: 1,
    app: 'read',
    kdf: 'PBKDF2-SHA256',
    iterations: 600000,
    salt,
    iv: iv.toString('base64'),
    ciphertext: body.toString('base64'),
  });
}

const valid = {
  version: 1,
  app: 'read',
  kdf: 'PBKDF2-SHA256',
  iterations: 600000,
  salt: SALT,
  iv: 'AAAAAAAAAAAAAAAA',
  ciphertext: 'AAAAAAAAAAAAAAAAAAAAAA==',
};
const text = (patch: Record<string, unknown>) => JSON.stringify({ ...valid, ...patch });

describe('parseEnvelope', () => {
  it('accepts a well-formed envelope', () => {
    expect(parseEnvelope(JSON.stringify(valid), 'read')).toEqual(valid);
  });

  it.each([
    ['spaced out', JSON.stringify(valid, null, 2)],
    ['in another field order', JSON.stringify(Object.fromEntries(Object.entries(valid).reverse()))],
    ['with an escaped slash', JSON.stringify({ ...valid, iv: 'AAAAAAAAAAAAAAA/' }).replace('A/', 'A\\/')],
  ])('reads an envelope written %s as written', (_name, written) => {
    const parsed = parseEnvelope(written, 'read');
    expect(parsed).toEqual(JSON.parse(written));
  });

  it.each([
    ['a text over 96 MiB, before parsing', `{${' '.repeat(100663296)}`, CIPHER_MESSAGES.tooLarge],
    ['not JSON', '{"version":1', SyntaxError],
    ['an array', '[]', CIPHER_MESSAGES.unsupported],
    ['null', 'null', CIPHER_MESSAGES.unsupported],
    ['version as text', text({ version: '1' }), CIPHER_MESSAGES.unsupported],
    ['another app kind', text({ app: 'notes' }), CIPHER_MESSAGES.unsupported],
    ['another kdf', text({ kdf: 'scrypt' }), CIPHER_MESSAGES.unsupported],
    ['fewer iterations', text({ iterations: 100000 }), CIPHER_MESSAGES.unsupported],
    ['wrong version and an extra field', text({ version: 2, extra: 1 }), CIPHER_MESSAGES.unsupported],
    ['an extra field', text({ note: 'x' }), CIPHER_MESSAGES.fields],
    ['a field after the ciphertext', `${text({}).slice(0, -1)},"note":"x"}`, CIPHER_MESSAGES.fields],
    ['a missing field with a bad salt', text({ iv: undefined, salt: '!' }), CIPHER_MESSAGES.fields],
    ['salt with whitespace', text({ salt: 'q83vEjRWeJCr ze8SNFZ4kA==' }), CIPHER_MESSAGES.invalid],
    ['url-safe characters', text({ iv: 'AAAAAAAAAAAA-_AA' }), CIPHER_MESSAGES.invalid],
    ['a salt that is not text', text({ salt: 16 }), CIPHER_MESSAGES.invalid],
    ['three fill characters', text({ ciphertext: 'AAAAAAAAAAAAAAAAAAAAA===' }), CIPHER_MESSAGES.invalid],
    ['a salt of 15 bytes', text({ salt: 'AAAAAAAAAAAAAAAAAAAA' }), CIPHER_MESSAGES.invalid],
    ['an iv of 16 bytes', text({ iv: 'AAAAAAAAAAAAAAAAAAAAAA==' }), CIPHER_MESSAGES.invalid],
    [
      'a ciphertext shorter than its tag',
      text({ ciphertext: 'AAAAAAAAAAAAAAAAAAAA' }),
      CIPHER_MESSAGES.invalid,
    ],
    [
      'a lone character in the last group',
      text({ ciphertext: 'AAAAAAAAAAAAAAAAAAAAAAAAA' }),
      CIPHER_MESSAGES.invalid,
    ],
    ['fill on an unfinished group', text({ ciphertext: 'AAAAAAAAAAAAAAAAAAAAAA=' }), CIPHER_MESSAGES.invalid],
  ])('refuses %s', (_name, input, failure) => {
    expect(() => parseEnvelope(input, 'read')).toThrow(failure);
  });
});

describe('keys', () => {
  it.each([
    ['13 characters', 'a'.repeat(13), false],
    ['14 characters counted as UTF-16 units', '😀'.repeat(7), true],
    ['1024 characters', '😀'.repeat(512), true],
    ['1025 characters', 'a'.repeat(1025), false],
  ])('a passphrase of %s', async (_name, passphrase, accepted) => {
    const made = newVaultKey(passphrase);
    if (!accepted) {
      await expect(made).rejects.toThrow(CIPHER_MESSAGES.passphrase);
      return;
    }
    const { key: fresh, salt } = await made;
    expect(parseEnvelope(text({ salt }), 'read').salt).toBe(salt);
    expect(fresh.extractable).toBe(false);
    expect(fresh.algorithm).toMatchObject({ name: 'AES-GCM', length: 256 });
    expect([...fresh.usages].sort()).toEqual(['decrypt', 'encrypt']);
  });
});

describe('sealing and opening', () => {
  it('seals with a fresh nonce each time and opens to the same document', async () => {
    const first = await sealVault(doc, key, SALT, 'read');
    const second = await sealVault(doc, key, SALT, 'read');
    expect(first.iv).not.toBe(second.iv);
    expect(serializeEnvelope(first)).not.toBe(serializeEnvelope(second));
    expect(Object.keys(JSON.parse(serializeEnvelope(first)))).toEqual(Object.keys(valid));
    expect(sealedEnvelopeText(first)).toBe(serializeEnvelope(first));
    for (const envelope of [first, second]) {
      const parsed = parseEnvelope(serializeEnvelope(envelope), 'read');
      expect(await openVault(parsed, key)).toEqual(doc);
    }
  });

  it('is opened by an independent AES-256-GCM implementation', async () => {
    const envelope = parseEnvelope(serializeEnvelope(await sealVault(doc, key, SALT, 'read')), 'read');
    const body = Buffer.from(envelope.ciphertext, 'base64');
    const decipher = createDecipheriv('aes-256-gcm', rawKey, Buffer.from(envelope.iv, 'base64'));
    decipher.setAAD(Buffer.from(AAD, 'utf8'));
    decipher.setAuthTag(body.subarray(body.length - 16));
    const plain = Buffer.concat([decipher.update(body.subarray(0, body.length - 16)), decipher.final()]);
    expect(plain.toString('utf8')).toBe(JSON.stringify(doc));
  });

  it('opens an envelope made by an independent implementation', async () => {
    const made = nodeSeal(Buffer.from(JSON.stringify(doc), 'utf8'));
    expect(await openVault(parseEnvelope(made, 'read'), key)).toEqual(doc);
  });

  it('fails when any header field or one ciphertext byte changes', async () => {
    const sealed = await sealVault(doc, key, SALT, 'read');
    const flip = (b64: string, at: number) => {
      const bytes = Buffer.from(b64, 'base64');
      bytes[at] = bytes[at]! ^ 1;
      return bytes.toString('base64');
    };
    const refusedByParse: Array<Partial<Record<keyof VaultEnvelope, unknown>>> = [
      { version: 2 },
      { app: 'notes' },
      { kdf: 'PBKDF2-SHA512' },
      { iterations: 600001 },
    ];
    for (const patch of refusedByParse) {
      expect(() => parseEnvelope(JSON.stringify({ ...sealed, ...patch }), 'read')).toThrow(
        CIPHER_MESSAGES.unsupported,
      );
    }
    const refusedByDecryption: Array<Partial<VaultEnvelope>> = [
      { app: 'notes' }, // were it let through, the authenticated data still differs
      { salt: 'AAAAAAAAAAAAAAAAAAAAAA==' },
      { iv: flip(sealed.iv, 0) },
      { ciphertext: flip(sealed.ciphertext, 0) },
      { ciphertext: flip(sealed.ciphertext, Buffer.from(sealed.ciphertext, 'base64').length - 1) },
    ];
    for (const patch of refusedByDecryption) {
      await expect(openVault({ ...sealed, ...patch }, key)).rejects.toThrow();
    }
    await expect(openVault(sealed, key)).resolves.toEqual(doc);
  });

  it('fails with another key', async () => {
    const other = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, [
      'encrypt',
      'decrypt',
    ]);
    await expect(openVault(await sealVault(doc, key, SALT, 'read'), other)).rejects.toThrow();
  });

  it('checks the document before sealing and after opening', async () => {
    await expect(sealVault({ ...doc, version: 3 }, key, SALT, 'read')).rejects.toThrow('Invalid QX vault');
    const legacy = {
      version: 1,
      items: [
        {
          id: 'a',
          done: false,
          title: 'Old',
          body: '',
          date: '',
          end: '',
          folder: '',
          updated: '2020-01-01T00:00:00Z',
        },
      ],
    };
    expect(
      await openVault(parseEnvelope(nodeSeal(Buffer.from(JSON.stringify(legacy))), 'read'), key),
    ).toEqual(legacy);
    const unknown = parseEnvelope(nodeSeal(Buffer.from(JSON.stringify({ version: 7 }))), 'read');
    await expect(openVault(unknown, key)).rejects.toThrow('Invalid vault');
    const broken = parseEnvelope(nodeSeal(Buffer.from('{"version":2,')), 'read');
    await expect(openVault(broken, key)).rejects.toThrow(SyntaxError);
  });

  it('limits the plaintext to 64 MiB of UTF-8, not of characters', async () => {
    // 22,369,622 three-byte characters: a third of the limit in characters,
    // just over it in bytes.
    const big = { ...doc, prefs: { big: '€'.repeat(22369622) } };
    await expect(sealVault(big, key, SALT, 'read')).rejects.toThrow(CIPHER_MESSAGES.full);
    const oversized = parseEnvelope(nodeSeal(Buffer.alloc(67108865, 0x20)), 'read');
    await expect(openVault(oversized, key)).rejects.toThrow(CIPHER_MESSAGES.decryptedTooLarge);
  });
});
