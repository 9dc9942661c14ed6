import { useSignal } from '@preact/signals';
import { useEffect, useRef } from 'preact/hooks';
import type { VaultSession } from '../../vault/session';
import { PASSPHRASE_MAX, PASSPHRASE_MIN } from '../../vault/cipher';
import { APP } from '../../kit/app';
import { Icon } from '../../kit/icons';
import { VaultTools } from './vault-tools';

export const LOCK_TEXTS = {
  eyebrow: 'YOUR OWN LITTLE SPACE',
  passphrase: 'Passphrase',
  repeat: 'Repeat passphrase',
  newHelp: 'Use at least 14 characters. Keep your passphrase safe: there is no account or password reset.',
  busy: 'Opening your space…',
  unlock: 'Unlock your space',
  create: 'Create your private space',
  promises: 'Encrypted on this device · Works offline · No account',
  restore: 'Restore an encrypted backup',
} as const;

export interface LockScreenProps {
  session: VaultSession;
  onToggleTheme(): void;
  /** Opens the restore dialog; the button shows only where restoring is offered. */
  onRestore?: () => void;
}

/** What a locked window shows: the word mark and tools above, the passphrase form below. */
export function LockScreen({ session, onToggleTheme, onRestore }: LockScreenProps) {
  const exists = session.vaultExists.value;
  const busy = session.busy.value;
  // What was typed lives only as long as it is needed: until the attempt
  // ends, the vault locks or the page goes away.
  const passphrase = useSignal('');
  const repeat = useSignal('');
  const clear = () => {
    passphrase.value = '';
    repeat.value = '';
  };
  useEffect(() => {
    const stopLock = session.onLockDismiss(clear);
    window.addEventListener('pagehide', clear);
    return () => {
      stopLock();
      window.removeEventListener('pagehide', clear);
    };
  }, [session]);
  // The one thing to do here is to type the passphrase: the field has the focus,
  // and gets it back after a failed attempt.
  const passphraseField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!busy) passphraseField.current?.focus();
  }, [busy]);
  const submit = (event: Event) => {
    event.preventDefault();
    if (!session.ready.peek() || session.busy.peek()) return;
    void session.unlock(passphrase.peek(), repeat.peek()).finally(clear);
  };
  return (
    <div class="kavra-lock-page">
      <header class="kavra-lock-bar">
        <span class="kavra-word-mark">
          Quib <b>{APP.label}</b>
        </span>
        <VaultTools session={session} onToggleTheme={onToggleTheme} onSettings={() => undefined} />
      </header>
      <main class="kavra-lock-screen">
        <span class="kavra-product-mark" aria-hidden="true">
          <Icon name="book-open" size={32} />
        </span>
        <p class="kavra-eyebrow">{LOCK_TEXTS.eyebrow}</p>
        <h1 class="kavra-lock-heading">{APP.promise}</h1>
        <p class="kavra-lock-text">{APP.description}</p>
        {session.reloadNotice.value && <p class="kavra-lock-reloaded">{session.reloadNotice.value}</p>}
        <form class="kavra-lock-form" onSubmit={submit}>
          <label class="kavra-field">
            <span>{LOCK_TEXTS.passphrase}</span>
            <input
              ref={passphraseField}
              type="password"
              name="passphrase"
              maxLength={PASSPHRASE_MAX}
              minLength={exists ? 1 : PASSPHRASE_MIN}
              autocomplete={exists ? 'current-password' : 'new-password'}
              required
              value={passphrase.value}
              onInput={(event) => (passphrase.value = event.currentTarget.value)}
            />
          </label>
          {!exists && (
            <>
              <label class="kavra-field">
                <span>{LOCK_TEXTS.repeat}</span>
                <input
                  type="password"
                  name="repeat"
                  minLength={PASSPHRASE_MIN}
                  maxLength={PASSPHRASE_MAX}
                  autocomplete="new-password"
                  required
                  value={repeat.value}
                  onInput={(event) => (repeat.value = event.currentTarget.value)}
                />
              </label>
              <p class="kavra-field-help">{LOCK_TEXTS.newHelp}</p>
            </>
          )}
          <p class="kavra-notice" role="alert">
            {session.notice.value}
          </p>
          <p class="kavra-status" role="status">
            {session.status.value}
          </p>
          <button
            type="submit"
            class="kavra-button kavra-button-primary kavra-lock-submit"
            disabled={!session.ready.value || busy}
          >
            {busy ? LOCK_TEXTS.busy : exists ? LOCK_TEXTS.unlock : LOCK_TEXTS.create}
          </button>
        </form>
        <p class="kavra-lock-promises">{LOCK_TEXTS.promises}</p>
        {onRestore && (
          <button type="button" class="kavra-link-button" onClick={onRestore}>
            {LOCK_TEXTS.restore}
          </button>
        )}
      </main>
    </div>
  );
}
