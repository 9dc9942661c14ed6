import type { VaultDocument } from '../records';
import type { SaveOutcome } from '../kit/download';
import type { VaultLoad, VaultLoadJob } from './load-job';
import type { StoredComparison } from './restore-job';
import type { OpenerDeps } from './note-window';

// Shapes shared by the vault session, its window wiring and the screens that
// render it. The session reaches storage, the cipher and the document rules
// through `SessionVaultApi`, so tests can run it over fake-indexeddb and the
// real cipher without a page around it.

/** Five minutes without a pointer or key press locks a protected vault. */
export const IDLE_LOCK_MS = 300_000;
export const IDLE_CHECK_MS = 1000;

export interface DeviceAccess {
  key: CryptoKey;
  salt: string;
}

export interface EnvelopeHeader {
  salt: string;
}

/** A decrypted document as stored: version 2, or a legacy version 1 awaiting conversion. */
export interface SessionDocument {
  version: number;
}

export interface StoreJob {
  document: VaultDocument;
  key: CryptoKey;
  salt: string;
  expected: string | null;
  legacyCopy?: string | null;
  /** Given: store (record) or remove (null) device access in the same write. */
  deviceAccess?: DeviceAccess | null;
  /** The writer's window session, recorded with the write. */
  session?: string | null;
}

/** The storage, cipher and document functions the session stands on. */
export interface SessionVaultApi {
  openDatabase(): Promise<IDBDatabase>;
  readCurrent(db: IDBDatabase): Promise<string | null>;
  readDeviceAccess(db: IDBDatabase): Promise<DeviceAccess | null>;
  setDeviceAccess(db: IDBDatabase, expected: string, deviceAccess: DeviceAccess | null): Promise<void>;
  /**
   * Checks, seals and stores a document with a compare-and-swap against
   * `expected`; resolves with the envelope text now stored.
   */
  store(db: IDBDatabase, job: StoreJob): Promise<string>;
  /** Another window's write of this window's session, opened; in turn with the stores. */
  load(db: IDBDatabase, job: VaultLoadJob): Promise<VaultLoad>;
  /**
   * A restore's first step: reads the backup file once, parses it, derives its
   * key from the passphrase and decrypts it (off this thread where it can);
   * the text read is kept for `replaceWithBackup`.
   */
  openBackup(
    db: IDBDatabase,
    file: Blob,
    passphrase: string,
  ): Promise<{ header: EnvelopeHeader; key: CryptoKey }>;
  /** The stored vault next to `known`, the text this window holds (null: none). */
  compareStored(db: IDBDatabase, known: string | null): Promise<StoredComparison>;
  /**
   * Stores the opened backup's text exactly as read in place of the text
   * `compareStored` found, with one compare-and-swap; resolves with that text.
   */
  replaceWithBackup(db: IDBDatabase, deviceAccess: DeviceAccess | null): Promise<string>;
  /** A file holding `text` (a backup), made off this thread when large. */
  fileOf(db: IDBDatabase, text: string, mime: string): Promise<Blob>;
  /**
   * A file of the vault in envelope `text`, opened with `key` and sealed
   * again under `next` (made off this thread when large); nothing is stored.
   */
  resealFile(db: IDBDatabase, text: string, key: CryptoKey, next: DeviceAccess, mime: string): Promise<Blob>;
  closeDatabase(db: IDBDatabase): void;
  parseEnvelope(text: string): EnvelopeHeader;
  deriveVaultKey(passphrase: string, salt: string): Promise<CryptoKey>;
  newVaultKey(passphrase: string): Promise<DeviceAccess>;
  /** Decrypts and checks; the document as stored (version 1 or 2). */
  open(envelope: EnvelopeHeader, key: CryptoKey): Promise<SessionDocument>;
  newDocument(): VaultDocument;
  openDocument(raw: SessionDocument): VaultDocument;
}

/** What the mounted workspace lends the session (it registers itself on mount). */
export interface WorkspaceHandle {
  flush(): Promise<void>;
  refresh(): Promise<void>;
  whenReady(): Promise<void>;
  showSettings(): void;
  closeSettings(): void;
  /** Present once the library can import (a starting note window hands files over). */
  importFiles?(files: File[]): Promise<void> | void;
}

/** The host bridge injected into application windows; absent in a plain browser tab. */
export interface HostBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

/** The page around a session: events, timers, reload, the host. Tests hand in their own window and clock. */
export interface SessionEnvironment {
  window: Window;
  now(): number;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
  reload(): void;
  randomBytes(length: number): Uint8Array;
  host(): HostBridge | undefined;
  requestPersistence(): Promise<unknown>;
  isApple: boolean;
  /** Channels, timers, ids, the host and popups: what windows sharing the vault stand on. */
  windows: OpenerDeps;
  /** The page's address. */
  location(): string;
  /** Replaces the address without a new history entry, so a reload keeps its parameters. */
  replaceLocation(href: string): void;
  /** Offers a file to the user: the Save dialog in the desktop app, a download in a browser. */
  saveFile(file: Blob, name: string): Promise<SaveOutcome>;
}

export interface PassphraseRequest {
  title: string;
  resolve(passphrase: string | null): void;
}

declare global {
  interface Window {
    __KAVRA_HOST__?: HostBridge;
  }
}

/** The message of an unknown failure, or the fallback when it carries none. */
export function messageOf(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return fallback;
}
