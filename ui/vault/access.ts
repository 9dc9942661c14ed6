import { APP } from '../kit/app';

/**
 * What the encrypted local backend needs from the session to write safely
 * when several windows share one unlocked vault: whether this window is in a
 * window session, the cross-window write lock, a reload of the stored vault,
 * and the "changed" notice to the other windows.
 */
export interface VaultAccess<Doc> {
  readonly enabled: boolean;
  run<T>(task: () => Promise<T>): Promise<T>;
  load(): Promise<Doc | undefined>;
  changed(): void;
}

/** The session side of a window session; absent while this window is on its own. */
export interface SharedWindows {
  changed(): void;
}

export interface AccessSource<Doc> {
  loadStored(): Promise<Doc | undefined>;
  windows(): SharedWindows | null;
}

export const VAULT_WRITE_LOCK = `kavra-${APP.kind}-vault-write`;

export function createVaultAccess<Doc>(
  source: AccessSource<Doc>,
  locks: LockManager | undefined = globalThis.navigator?.locks,
): VaultAccess<Doc> {
  return {
    get enabled() {
      return source.windows() !== null;
    },
    run<T>(task: () => Promise<T>): Promise<T> {
      // Window sessions are only formed where Web Locks exist, so a window
      // without them is always on its own and needs no lock.
      if (!locks) return task();
      return locks.request(VAULT_WRITE_LOCK, { mode: 'exclusive' }, task) as Promise<T>;
    },
    load: () => source.loadStored(),
    changed: () => source.windows()?.changed(),
  };
}
