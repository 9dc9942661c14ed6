import { decodeBase64, decodedLength, encodeBase64, isBase64Text } from '../kit/base64';
import { checkOpened, checkSealable } from './document-check';
import { encodePlaintext, type AttachmentBytesCache } from './plaintext';

/**
 * Heads the additional authenticated data of every seal and open. It names the
 * envelope format and its version; changing it would orphan every vault and
 * backup ever written, so it is fixed for good.
 */
export const VAULT_FORMAT_TAG = 'quib-read-vault/1';

export const VAULT_KDF = 'PBKDF2-SHA256';
export const VAULT_ITERATIONS = 600000;
export const ENVELOPE_MAX_CHARS = 100663296;
export const PLAINTEXT_MAX_BYTES = 67108864;
export const PASSPHRASE_MIN = 14;
export const PASSPHRASE_MAX = 1024;
const SALT_BYTES = 16;
const IV_BYTES = 12;
const TAG_BYTES = 16;

export const CIPHER_MESSAGES = {
  tooLarge: 'Backup exceeds 96 MiB',
  unsupported: 'Unsupported backup for this app',
  fields: 'Unexpected backup fields',
  invalid: 'Invalid encrypted vault',
  passphrase: 'Use a passphrase of 14–1024 characters',
  full: 'Vault is full. Export a backup before removing items.',
  decryptedTooLarge: 'Decrypted vault exceeds 64 MiB',
} as const;

const ENVELOPE_FIELDS = 'app,ciphertext,iterations,iv,kdf,salt,version';

export interface VaultEnvelope {
  version: 1;
  app: string;
  kdf: typeof VAULT_KDF;
  iterations: typeof VAULT_ITERATIONS;
  salt: string;
  iv: string;
  ciphertext: string;
}

export interface NewVaultKey {
  key: CryptoKey;
  salt: string;
}

const utf8 = new TextEncoder();

/** The bytes every encryption and decryption authenticates besides the ciphertext. */
export function additionalData(app: string, salt: string): Uint8Array<ArrayBuffer> {
  return utf8.encode([VAULT_FORMAT_TAG, app, VAULT_KDF, String(VAULT_ITERATIONS), salt].join(':'));
}

export function parseEnvelope(text: string, kind: string): VaultEnvelope {
  if (text.length > ENVELOPE_MAX_CHARS) throw new Error(CIPHER_MESSAGES.tooLarge);
  const value: unknown = JSON.parse(text);
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new Error(CIPHER_MESSAGES.unsupported);
  }
  const env = value as Record<string, unknown>;
  if (env.version !== 1 || env.app !== kind || env.kdf !== VAULT_KDF || env.iterations !== VAULT_ITERATIONS) {
    throw new Error(CIPHER_MESSAGES.unsupported);
  }
  if (Object.keys(env).sort().join(',') !== ENVELOPE_FIELDS) throw new Error(CIPHER_MESSAGES.fields);
  const { salt, iv, ciphertext } = env;
  if (!isBase64(salt) || !isBase64(iv) || !isBase64(ciphertext)) throw new Error(CIPHER_MESSAGES.invalid);
  // The ciphertext can be tens of megabytes: its length is worked out from the
  // text, and it is decoded only when the vault is opened.
  const ctLength = decodedLength(ciphertext);
  if (
    decodedLength(salt) !== SALT_BYTES ||
    decodedLength(iv) !== IV_BYTES ||
    ctLength === null ||
    ctLength < TAG_BYTES
  ) {
    throw new Error(CIPHER_MESSAGES.invalid);
  }
  return value as VaultEnvelope;
}

function isBase64(value: unknown): value is string {
  return typeof value === 'string' && isBase64Text(value);
}

/** The compact JSON text of an envelope, fields in their fixed order. */
export function serializeEnvelope(envelope: VaultEnvelope): string {
  const { version, app, kdf, iterations, salt, iv, ciphertext } = envelope;
  return JSON.stringify({ version, app, kdf, iterations, salt, iv, ciphertext });
}

/**
 * The text of an envelope that `sealPlaintext` has just made. Its ciphertext
 * is Base64 by construction, which never needs escaping, so the tens of
 * megabytes are joined as they are instead of being scanned again; the
 * result is the same text `serializeEnvelope` gives.
 */
export function sealedEnvelopeText(envelope: VaultEnvelope): string {
  const { version, app, kdf, iterations, salt, iv, ciphertext } = envelope;
  const head = JSON.stringify({ version, app, kdf, iterations, salt, iv });
  return `${head.slice(0, -1)},"ciphertext":"${ciphertext}"}`;
}

export async function deriveVaultKey(passphrase: string, salt: string): Promise<CryptoKey> {
  const material = await crypto.subtle.importKey('raw', utf8.encode(passphrase), 'PBKDF2', false, [
    'deriveKey',
  ]);
  return crypto.subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: decodeBase64(salt), iterations: VAULT_ITERATIONS },
    material,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

export function isPassphraseLengthValid(passphrase: string): boolean {
  return passphrase.length >= PASSPHRASE_MIN && passphrase.length <= PASSPHRASE_MAX;
}

export async function newVaultKey(passphrase: string): Promise<NewVaultKey> {
  if (!isPassphraseLengthValid(passphrase)) throw new Error(CIPHER_MESSAGES.passphrase);
  const salt = encodeBase64(crypto.getRandomValues(new Uint8Array(SALT_BYTES)));
  return { key: await deriveVaultKey(passphrase, salt), salt };
}

/**
 * Encrypts plaintext bytes that are already the UTF-8 of a checked document.
 * The save pipeline builds those bytes itself (reusing cached attachment
 * bytes) and comes in here.
 */
export async function sealPlaintext(
  plaintext: Uint8Array<ArrayBuffer>,
  key: CryptoKey,
  salt: string,
  kind: string,
): Promise<VaultEnvelope> {
  if (plaintext.byteLength > PLAINTEXT_MAX_BYTES) throw new Error(CIPHER_MESSAGES.full);
  const iv = crypto.getRandomValues(new Uint8Array(IV_BYTES));
  const sealed = await crypto.subtle.encrypt(
    { name: 'AES-GCM', iv, additionalData: additionalData(kind, salt), tagLength: 128 },
    key,
    plaintext,
  );
  return {
    version: 1,
    app: kind,
    kdf: VAULT_KDF,
    iterations: VAULT_ITERATIONS,
    salt,
    iv: encodeBase64(iv),
    ciphertext: encodeBase64(new Uint8Array(sealed)),
  };
}

export async function sealVault(
  document: object,
  key: CryptoKey,
  salt: string,
  kind: string,
  cache?: AttachmentBytesCache,
): Promise<VaultEnvelope> {
  checkSealable(document, kind);
  return sealPlaintext(encodePlaintext(document, cache), key, salt, kind);
}

/** Decrypts and checks; the document comes back as parsed (legacy documents unconverted). */
export async function openVault(envelope: VaultEnvelope, key: CryptoKey): Promise<unknown> {
  const plain = await crypto.subtle.decrypt(
    {
      name: 'AES-GCM',
      iv: decodeBase64(envelope.iv),
      additionalData: additionalData(envelope.app, envelope.salt),
      tagLength: 128,
    },
    key,
    decodeBase64(envelope.ciphertext),
  );
  if (plain.byteLength > PLAINTEXT_MAX_BYTES) throw new Error(CIPHER_MESSAGES.decryptedTooLarge);
  const document: unknown = JSON.parse(new TextDecoder().decode(plain));
  checkOpened(document, envelope.app);
  return document;
}
