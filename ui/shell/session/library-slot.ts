// The contract between the unlocked workspace and the library page it mounts.
import type { Dispatch } from '../../records';
import type { UnsavedWorkRegistry } from '../../reading/unsaved';
import type { EncryptedBackend } from '../../vault/backend';
import type { OpenWorkspace } from '../open-workspace';
import type { UnlockedWorkspace } from './session-root';

/** What the library page is given to mount inside the workspace. */
export interface LibrarySlot {
  vault: EncryptedBackend;
  workspace: OpenWorkspace;
  /** The workspace's dispatcher: a refusal without an `onError` shows as an error toast. */
  dispatch: Dispatch;
  /** The application's unsaved-work registry (a reload after a failed code load waits for it). */
  unsavedWork: UnsavedWorkRegistry;
  /** Makes an element (the tab strip, a top bar) a window drag region; a refused drag shows a toast. */
  dragRegion(element: HTMLElement | null): void;
  /** The latest decrypted document (its notebook, its preferences). */
  document: UnlockedWorkspace['session']['document'];
  settingsOpen: boolean;
  openSettings(): void;
  closeSettings(): void;
  /** The library's own save of unsaved work, run by every flush before the queued writes are awaited. */
  registerFlush(flush: () => Promise<void>): () => void;
  /** The library's import, lent to the session for a starting note window's files. */
  registerImport(importFiles: (files: File[]) => Promise<void> | void): () => void;
  /** Calls `dismiss` when the vault starts locking (a confirmation closes as cancelled). */
  onLockDismiss(dismiss: () => void): () => void;
  /** The book this window was opened on, if it was opened by another window. */
  initialNote: string | null;
}
