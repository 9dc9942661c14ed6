import { useEffect, useRef } from 'preact/hooks';
import { wrapTab } from '../../kit/focus-trap';
import { BACKUP_ACCEPT } from '../../vault/backup';
import type { VaultSession } from '../../vault/session';

export const RESTORE_TEXTS = {
  title: 'Restore an encrypted backup',
  locked: 'Unlock your current vault first.',
  replaces: 'This replaces this app’s vault. A backup of the existing vault downloads first.',
  file: 'Backup file',
  passphrase: 'Backup passphrase',
  confirm: 'I understand this replaces the current vault',
  submit: 'Restore backup',
  cancel: 'Cancel',
} as const;

/**
 * The restore dialog, over the workspace or the lock screen. Cancel, Escape
 * or a press outside close it unless a restore runs; focus stays inside and
 * goes back where it was when it closes.
 */
export function RestoreDialog({ session }: { session: VaultSession }) {
  const { backup } = session;
  if (!backup.dialogOpen.value) return null;
  return <RestoreForm session={session} />;
}

function RestoreForm({ session }: { session: VaultSession }) {
  const { backup } = session;
  const dialog = useRef<HTMLDivElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const busy = session.busy.value;
  const blocked = session.vaultExists.value && !session.unlocked.value;
  const titleId = 'kavra-restore-title';

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    fileInput.current?.focus();
    return () => {
      if (previous?.isConnected) previous.focus();
    };
  }, []);

  // The chosen file is cleared when the dialog clears it; the input follows.
  const file = backup.file.value;
  useEffect(() => {
    if (!file && fileInput.current) fileInput.current.value = '';
  }, [file]);

  const submit = (event: Event) => {
    event.preventDefault();
    if (!busy && !blocked) void backup.restore();
  };

  return (
    <div
      class="kavra-modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) backup.closeDialog();
      }}
    >
      <div
        ref={dialog}
        class="kavra-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-busy={busy || undefined}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.preventDefault();
            event.stopPropagation();
            backup.closeDialog();
          } else if (dialog.current) wrapTab(event, dialog.current);
        }}
      >
        <form class="kavra-modal-form" onSubmit={submit}>
          <h2 id={titleId}>{RESTORE_TEXTS.title}</h2>
          <p class="kavra-modal-text">{blocked ? RESTORE_TEXTS.locked : RESTORE_TEXTS.replaces}</p>
          <label class="kavra-field">
            <span>{RESTORE_TEXTS.file}</span>
            <input
              ref={fileInput}
              type="file"
              accept={BACKUP_ACCEPT}
              required
              disabled={busy}
              onChange={(event) => (backup.file.value = event.currentTarget.files?.[0] ?? null)}
            />
          </label>
          <label class="kavra-field">
            <span>{RESTORE_TEXTS.passphrase}</span>
            <input
              type="password"
              autocomplete="off"
              required
              disabled={busy}
              value={backup.passphrase.value}
              onInput={(event) => (backup.passphrase.value = event.currentTarget.value)}
            />
          </label>
          <label class="kavra-check">
            <input
              type="checkbox"
              required
              disabled={busy}
              checked={backup.confirmed.value}
              onChange={(event) => (backup.confirmed.value = event.currentTarget.checked)}
            />
            <span>{RESTORE_TEXTS.confirm}</span>
          </label>
          <p class="kavra-notice" role="alert">
            {session.notice.value}
          </p>
          <p class="kavra-status" role="status">
            {busy ? 'Restoring…' : ''}
          </p>
          <div class="kavra-modal-actions">
            <button type="button" class="kavra-button" disabled={busy} onClick={() => backup.closeDialog()}>
              {RESTORE_TEXTS.cancel}
            </button>
            <button type="submit" class="kavra-button kavra-button-primary" disabled={busy || blocked}>
              {RESTORE_TEXTS.submit}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
