import { useEffect, useRef } from 'preact/hooks';
import type { VaultSession } from '../../vault/session';

export const OPENING_TEXT = 'Opening book window…';
export const LOCKING_TEXT = 'Saving and locking…';
export const RETURN_TEXT = 'Return to your draft';

/** Shown while the first read runs (or a note window connects). */
export function OpeningScreen() {
  return (
    <main class="kavra-opening">
      <p role="status">{OPENING_TEXT}</p>
    </main>
  );
}

/**
 * Covers the workspace while the vault saves and locks. A failed save leaves it
 * up with the reason and a way back to the unsaved work.
 */
export function LockCurtain({ session }: { session: VaultSession }) {
  const notice = session.notice.value;
  const back = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (notice) back.current?.focus();
  }, [notice]);
  return (
    <div class="kavra-curtain" role="dialog" aria-modal="true" aria-label="Locking">
      {notice ? (
        <>
          <p class="kavra-notice" role="alert">
            {notice}
          </p>
          <button
            ref={back}
            type="button"
            class="kavra-button kavra-button-primary"
            onClick={() => session.returnToDraft()}
          >
            {RETURN_TEXT}
          </button>
        </>
      ) : (
        <p role="status">{LOCKING_TEXT}</p>
      )}
    </div>
  );
}

/**
 * The session's notice over an open workspace (a failed close or save), until
 * dismissed; without one, its status (where a backup from the palette went).
 */
export function NoticeBar({ session }: { session: VaultSession }) {
  const notice = session.notice.value || session.reloadNotice.value;
  const status = session.status.value;
  if (!notice && !status) return null;
  const dismiss = () => {
    session.notice.value = '';
    session.reloadNotice.value = '';
    session.status.value = '';
  };
  return (
    <div
      class={notice ? 'kavra-notice-bar' : 'kavra-notice-bar kavra-status-bar'}
      role={notice ? 'alert' : 'status'}
    >
      <span>{notice || status}</span>
      <button type="button" class="kavra-button" onClick={dismiss}>
        Dismiss
      </button>
    </div>
  );
}
