import { useState } from 'preact/hooks';
import type { VaultSession } from '../../vault/session';
import { messageOf } from '../../vault/session-types';

export const PRIVACY_TEXTS = {
  heading: 'Privacy',
  label: 'Password protection',
  on: 'Your passphrase is required when opening the app.',
  off: 'Opens automatically on this device. Anyone using this device profile can open your space.',
  backups: 'Backups stay encrypted. With protection off, you choose a passphrase when exporting.',
  saving: 'Saving…',
  failed: 'Could not change password protection. Reopen the app and try again.',
} as const;

/** The settings page's privacy section: the password protection switch. */
export function PrivacySection({ session }: { session: VaultSession }) {
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  // While a change runs the switch shows what was asked for; afterwards the real state.
  const [asked, setAsked] = useState<boolean | null>(null);
  const on = asked ?? session.protected.value;

  const change = async (next: boolean) => {
    setSaving(true);
    setError('');
    setAsked(next);
    try {
      await session.protectionChange(next);
    } catch (failure) {
      setError(messageOf(failure, PRIVACY_TEXTS.failed));
    } finally {
      setSaving(false);
      setAsked(null);
    }
  };

  return (
    <section class="kavra-settings-section" aria-labelledby="kavra-privacy-heading">
      <h2 id="kavra-privacy-heading">{PRIVACY_TEXTS.heading}</h2>
      <label class="kavra-switch-row">
        <span class="kavra-switch-label">{PRIVACY_TEXTS.label}</span>
        <input
          type="checkbox"
          role="switch"
          class="kavra-switch"
          checked={on}
          aria-checked={on}
          disabled={session.busy.value || saving}
          onChange={(event) => void change(event.currentTarget.checked)}
        />
      </label>
      <p class="kavra-settings-text">{on ? PRIVACY_TEXTS.on : PRIVACY_TEXTS.off}</p>
      <p class="kavra-settings-text">{PRIVACY_TEXTS.backups}</p>
      {saving && <p role="status">{PRIVACY_TEXTS.saving}</p>}
      {error && (
        <p class="kavra-notice" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
