// What the shell needs from the vault session, the encrypted local backend and
// the record model. Kept as narrow interfaces so the frame can be built and
// tested without the whole vault behind it.

import type { VaultState } from '../records';

/** The workspace state; the shell only stores it and hands it on. */
export type WorkspaceState = VaultState;

/** A preference object as stored in the vault document's `prefs`. */
export type Prefs = Readonly<Record<string, unknown>>;

export interface BackendStatus {
  online: boolean;
  pending: number;
  locked: boolean;
  channel: string;
}

/** An observable value; a Preact signal satisfies it. */
export interface Observable<T> {
  readonly value: T;
  /** Calls the listener with the current value and after every change; returns the removal. */
  subscribe(listener: (value: T) => void): () => void;
}

export interface ReloadNotice {
  kind: 'reload';
  state: WorkspaceState;
}

/** The parts of the encrypted local backend the frame drives. */
export interface WorkspaceBackend {
  readonly status: Observable<BackendStatus>;
  init(): Promise<{ state: WorkspaceState }>;
  onRemote(listener: (notice: ReloadNotice) => void): () => void;
}

/** The backend together with its preference save and its end, as the vault creates them. */
export interface WorkspaceVault {
  backend: WorkspaceBackend;
  /** Stores `next`; `base` is what the caller last saw, so only differing keys merge in a shared vault. */
  savePrefs(next: Record<string, unknown>, base?: Record<string, unknown>): Promise<void>;
  close(): void;
}

/** The document handed to the backend's change callback; only its preferences matter here. */
export interface DocumentWithPrefs {
  prefs?: Prefs;
}

/** Called by the backend after it adopted a document; `fromStorage` is true for a reload. */
export type DocumentChangeListener = (document: DocumentWithPrefs, fromStorage: boolean) => void;
