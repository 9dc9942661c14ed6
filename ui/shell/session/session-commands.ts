import type { VaultSession } from '../../vault/session';
import { messageOf } from '../../vault/session-types';

export const BACKUP_FAILED = 'Could not export a backup';
export const RAIL_LOCK_FAILED = 'Could not turn on password protection. Your space is still open.';

/** A command for the workspace's command list and search palette. */
export interface SessionCommand {
  id: 'backup' | 'restore' | 'lock' | 'theme';
  label: string;
  hint?: string;
  run(): void;
}

export interface SessionActions {
  toggleTheme(): void;
  showSettings(): void;
}

/**
 * The session's commands. "Lock" on an unprotected vault sets protection up
 * first, as the rail's tool does: a bare lock would only reopen at once.
 */
export function sessionCommands(session: VaultSession, actions: SessionActions): SessionCommand[] {
  return [
    {
      id: 'backup',
      label: 'Back up',
      run: () =>
        void session.backup.exportBackup().catch((error: unknown) => {
          session.notice.value = messageOf(error, BACKUP_FAILED);
        }),
    },
    { id: 'restore', label: 'Restore backup', run: () => session.backup.openDialog() },
    { id: 'lock', label: 'Lock', hint: 'Ctrl/⌘ Shift L', run: () => void railLock(session) },
    { id: 'theme', label: 'Switch colour theme', run: actions.toggleTheme },
  ];
}

/** The rail's lock tool: lock when protected, otherwise set protection up (which locks). */
export async function railLock(session: VaultSession): Promise<void> {
  if (session.protected.peek()) return session.lock();
  try {
    await session.protectionChange(true);
  } catch (error) {
    session.notice.value = messageOf(error, RAIL_LOCK_FAILED);
  }
}
