export {
  additionalData,
  CIPHER_MESSAGES,
  deriveVaultKey,
  ENVELOPE_MAX_CHARS,
  isPassphraseLengthValid,
  newVaultKey,
  openVault,
  parseEnvelope,
  PASSPHRASE_MAX,
  PASSPHRASE_MIN,
  PLAINTEXT_MAX_BYTES,
  sealPlaintext,
  sealVault,
  serializeEnvelope,
  VAULT_FORMAT_TAG,
  VAULT_ITERATIONS,
  VAULT_KDF,
  type NewVaultKey,
  type VaultEnvelope,
} from './cipher';
export { checkOpened, checkSealable } from './document-check';
export { AttachmentBytesCache, encodePlaintext } from './plaintext';
export {
  compareAndSwapWrite,
  CURRENT_KEY,
  DEVICE_ACCESS_KEY,
  LEGACY_COPY_KEY,
  openVaultDatabase,
  openVaultDatabaseNamed,
  readCurrent,
  readDeviceAccess,
  setDeviceAccess,
  STORAGE_MESSAGES,
  VAULT_STORE,
  vaultDatabaseName,
  VaultStorageError,
  type DeviceAccess,
} from './storage';
export {
  createVaultWriter,
  type VaultSaveJob,
  type VaultWriter,
  type VaultWriterOptions,
} from './vault-writer';
export { decodeBase64, encodeBase64 } from '../kit/base64';
