import { newDocument, openDocument, type EditionKind } from '../records/base';
import { deriveVaultKey, newVaultKey, openVault, parseEnvelope, type VaultEnvelope } from './cipher';
import { APP } from '../kit/app';
import type { SessionDocument, SessionVaultApi } from './session-types';
import { openVaultDatabase, readCurrent, readDeviceAccess, setDeviceAccess } from './storage';
import { createVaultWriter, type VaultWriter } from './vault-writer';

export interface VaultApiOptions {
  kind?: EditionKind;
  /** Where sealing runs: the save pipeline's worker by default, this thread with null. */
  worker?: (() => Worker) | null;
}

/** The session's storage, cipher and document rules for this edition. */
export function vaultApi(options: VaultApiOptions = {}): SessionVaultApi {
  const kind = options.kind ?? APP.kind;
  const writers = new WeakMap<IDBDatabase, VaultWriter>();
  const writerFor = (db: IDBDatabase) => {
    let writer = writers.get(db);
    if (!writer) {
      writer = createVaultWriter({ kind, db, worker: options.worker });
      writers.set(db, writer);
    }
    return writer;
  };
  return {
    openDatabase: () => openVaultDatabase(kind),
    readCurrent,
    readDeviceAccess,
    setDeviceAccess,
    store: (db, job) => writerFor(db).save(job),
    load: (db, job) => writerFor(db).load(job),
    openBackup: async (db, file, passphrase) => {
      const { salt, key } = await writerFor(db).openBackup(file, passphrase);
      return { header: { salt }, key };
    },
    compareStored: (db, known) => writerFor(db).compareStored(known),
    replaceWithBackup: (db, deviceAccess) => writerFor(db).replaceWithBackup(deviceAccess),
    fileOf: (db, text, mime) => writerFor(db).fileOf(text, mime),
    resealFile: (db, text, key, next, mime) => writerFor(db).resealFile(text, key, next, mime),
    closeDatabase: (db) => {
      writers.get(db)?.close();
      writers.delete(db);
      db.close();
    },
    parseEnvelope: (text) => parseEnvelope(text, kind),
    deriveVaultKey,
    newVaultKey,
    open: async (envelope, key) => (await openVault(envelope as VaultEnvelope, key)) as SessionDocument,
    newDocument,
    openDocument: (raw) => openDocument(raw, kind as EditionKind),
  };
}
