import type { VaultSession } from '../../vault/session';

/** A command for the workspace's command list and search palette. */
export interface SessionCommand {
  id: 'lock' | 'theme';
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
    { id: 'lock', label: 'Lock', hint: 'Ctrl/⌘ Shift L', run: () => void session.railLock() },
    { id: 'theme', label: 'Switch colour theme', run: actions.toggleTheme },
  ];
}
