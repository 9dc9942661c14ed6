import type { VaultSession } from '../../vault/session';
import { Icon } from '../../kit/icons';
import { theme, themeToolHint } from '../theme';

export const LOCK_HINT = 'Lock · Ctrl/⌘ Shift L';

export interface VaultToolsProps {
  session: VaultSession;
  onToggleTheme(): void;
  onSettings(): void;
}

/** The top bar's vault controls: theme always; settings and lock once unlocked. */
export function VaultTools({ session, onToggleTheme, onSettings }: VaultToolsProps) {
  const dark = theme.value === 'dark';
  const unlocked = session.unlocked.value;
  return (
    <div class="kavra-vault-tools" role="group" aria-label="Vault controls">
      <button
        type="button"
        class="kavra-icon-button"
        aria-pressed={dark}
        aria-label={themeToolHint(theme.value)}
        data-tooltip={themeToolHint(theme.value)}
        onClick={onToggleTheme}
      >
        <Icon name={dark ? 'sun' : 'moon'} />
      </button>
      {unlocked && (
        <button
          type="button"
          class="kavra-icon-button"
          aria-label="Settings"
          data-tooltip="Settings"
          disabled={session.busy.value}
          onClick={onSettings}
        >
          <Icon name="settings" />
        </button>
      )}
      {unlocked && session.protected.value && (
        <button
          type="button"
          class="kavra-icon-button"
          aria-label="Lock"
          data-tooltip={LOCK_HINT}
          onClick={() => void session.lock()}
        >
          <Icon name="lock" />
        </button>
      )}
    </div>
  );
}
