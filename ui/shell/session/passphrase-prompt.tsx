import { useEffect, useRef, useState } from 'preact/hooks';
import { PASSPHRASE_MAX as MAX, PASSPHRASE_MIN as MIN } from '../../vault/cipher';
import type { PassphraseRequest } from '../../vault/session-types';
import { wrapTab } from '../../kit/focus-trap';

export const PROMPT_TEXTS = {
  explain: 'Use at least 14 characters. Keep this passphrase safe; there is no password reset.',
  first: 'New passphrase',
  repeat: 'Repeat passphrase',
  mismatch: 'Passphrases do not match.',
  confirm: 'Continue',
  cancel: 'Cancel',
} as const;

/**
 * The modal that asks for a new passphrase. Cancel, Escape or a press outside
 * resolve the request with nothing; focus stays inside while it is open and
 * goes back where it was when it closes.
 */
export function PassphrasePrompt({ request }: { request: PassphraseRequest }) {
  const [first, setFirst] = useState('');
  const [repeat, setRepeat] = useState('');
  const dialog = useRef<HTMLDivElement>(null);
  const firstInput = useRef<HTMLInputElement>(null);
  const titleId = 'kavra-passphrase-title';

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    firstInput.current?.focus();
    return () => {
      if (previous?.isConnected) previous.focus();
    };
  }, [request]);

  const mismatch = repeat.length > 0 && repeat !== first;
  const canContinue = first.length >= MIN && first === repeat;

  const cancel = () => request.resolve(null);
  const submit = (event: Event) => {
    event.preventDefault();
    if (canContinue) request.resolve(first);
  };

  return (
    <div
      class="kavra-modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) cancel();
      }}
    >
      <div
        ref={dialog}
        class="kavra-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        data-password-prompt=""
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.preventDefault();
            event.stopPropagation();
            cancel();
          } else if (dialog.current) wrapTab(event, dialog.current);
        }}
      >
        <form class="kavra-modal-form" onSubmit={submit}>
          <h2 id={titleId}>{request.title}</h2>
          <p class="kavra-modal-text">{PROMPT_TEXTS.explain}</p>
          <label class="kavra-field">
            <span>{PROMPT_TEXTS.first}</span>
            <input
              ref={firstInput}
              type="password"
              autocomplete="new-password"
              minLength={MIN}
              maxLength={MAX}
              required
              value={first}
              onInput={(event) => setFirst(event.currentTarget.value)}
            />
          </label>
          <label class="kavra-field">
            <span>{PROMPT_TEXTS.repeat}</span>
            <input
              type="password"
              autocomplete="new-password"
              minLength={MIN}
              maxLength={MAX}
              required
              value={repeat}
              aria-invalid={mismatch}
              onInput={(event) => setRepeat(event.currentTarget.value)}
            />
          </label>
          {mismatch && (
            <p class="kavra-field-error" role="alert">
              {PROMPT_TEXTS.mismatch}
            </p>
          )}
          <div class="kavra-modal-actions">
            <button type="button" class="kavra-button" onClick={cancel}>
              {PROMPT_TEXTS.cancel}
            </button>
            <button type="submit" class="kavra-button kavra-button-primary" disabled={!canContinue}>
              {PROMPT_TEXTS.confirm}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
