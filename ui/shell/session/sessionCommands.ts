import type { VaultSession } from '../../vault/session';
import type { RailTool } from '../Rail';
import { themeToolHint } from '../theme';
import { LOCK_HINT } from './VaultTools';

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

/** The rail utilities the session lends the workspace; built in a render so they follow its signals. */
export function railUtilities(session: VaultSession, actions: SessionActions): RailTool[] {
  const busy = session.busy.value;
  const dark = session.theme.value === 'dark';
  return [
    {
      id: 'theme',
      label: 'Switch colour theme',
      icon: dark ? 'sun' : 'moon',
      hint: themeToolHint(session.theme.value),
      pressed: dark,
      run: actions.toggleTheme,
    },
    { id: 'settings', label: 'Settings', icon: 'settings', disabled: busy, run: actions.showSettings },
    {
      id: 'lock',
      label: 'Lock',
      icon: 'lock',
      hint: session.protected.value ? LOCK_HINT : 'Set up password protection and lock',
      disabled: busy,
      run: () => session.railLock(),
    },
  ];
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
