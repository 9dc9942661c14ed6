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
      <div class="kavra-settings-row">
        <div>
          <label class="kavra-settings-label" for="kavra-privacy-switch">
            {PRIVACY_TEXTS.label}
          </label>
          <p class="kavra-settings-help" id="kavra-privacy-help">
            {on ? PRIVACY_TEXTS.on : PRIVACY_TEXTS.off}
          </p>
        </div>
        <input
          id="kavra-privacy-switch"
          type="checkbox"
          role="switch"
          class="kavra-switch"
          aria-describedby="kavra-privacy-help"
          checked={on}
          disabled={session.busy.value || saving}
          onChange={(event) => void change(event.currentTarget.checked)}
        />
      </div>
      <p class="kavra-settings-help">{PRIVACY_TEXTS.backups}</p>
      <p class="kavra-settings-status" role="status">
        {saving ? PRIVACY_TEXTS.saving : ''}
      </p>
      <p class="kavra-settings-error" role="alert">
        {error}
      </p>
    </section>
  );
}
