import type { AppStore } from './app-store';

export const CHUNK_CHECK_MS = 2000;
/** Marker on the history entry: this page was already reloaded once for a failed code load. */
export const CHUNK_RELOAD_MARK = 'kavra-chunk-reload';

const NON_EDITABLE_INPUTS = new Set(['checkbox', 'radio', 'button', 'submit', 'range', 'color']);

/** True when typing could be going on in the focused element. */
export function isEditable(element: Element | null): boolean {
  if (!element) return false;
  const tag = element.tagName.toLowerCase();
  if (tag === 'textarea' || tag === 'select') return true;
  if (tag === 'input') return !NON_EDITABLE_INPUTS.has((element as HTMLInputElement).type.toLowerCase());
  return element instanceof HTMLElement && element.isContentEditable;
}

export interface ReloadSafety {
  dispatchInFlight: () => boolean;
  browserOnline: () => boolean;
  backendStatus: () => { online: boolean; pending: number };
  focused: () => Element | null;
  /** The unsaved-work registry has an active, dirty or pending entry. */
  unsavedWork: () => boolean;
}

/** The checks that the shell can make itself; the engine and the reader supply the rest. */
export function shellReloadSafety(
  store: AppStore,
  rest: Pick<ReloadSafety, 'dispatchInFlight' | 'unsavedWork'>,
  win: Window = window,
): ReloadSafety {
  return {
    ...rest,
    browserOnline: () => win.navigator.onLine,
    backendStatus: () => store.status.peek(),
    focused: () => win.document.activeElement,
  };
}

export function reloadIsSafe(safety: ReloadSafety): boolean {
  if (safety.dispatchInFlight()) return false;
  if (!safety.browserOnline()) return false;
  const status = safety.backendStatus();
  if (!status.online || status.pending > 0) return false;
  if (isEditable(safety.focused())) return false;
  return !safety.unsavedWork();
}

export interface RecoveryPage {
  /** The current page address. */
  href: () => string;
  historyState: () => unknown;
  replaceHistoryState: (state: unknown) => void;
  reload: () => void;
  fetch: (url: string, init: RequestInit) => Promise<{ ok: boolean }>;
}

export function browserPage(win: Window = window): RecoveryPage {
  return {
    href: () => win.location.href,
    historyState: () => win.history.state,
    replaceHistoryState: (state) => win.history.replaceState(state, ''),
    reload: () => win.location.reload(),
    fetch: (url, init) => win.fetch(url, init),
  };
}

export function alreadyReloaded(page: RecoveryPage): boolean {
  const state = page.historyState();
  return (
    typeof state === 'object' &&
    state !== null &&
    (state as Record<string, unknown>)[CHUNK_RELOAD_MARK] === true
  );
}

/** Loads the failed code again in the page itself, under a new address; rejects when it fails again. */
export interface ChunkRetry {
  attempts: number;
  run(attempt: number): Promise<void>;
}

/**
 * After a failed code load, checks every few seconds that the page itself is
 * reachable again. Then it first loads the code again in place (nothing to
 * lose, so no need to wait), up to `retry.attempts` times; only after that
 * does it wait for a moment when nothing can be lost and reload, once per
 * history entry. Returns the stop function.
 */
export function startChunkRecovery(safety: ReloadSafety, page: RecoveryPage, retry?: ChunkRetry): () => void {
  let attempt = 0;
  const retriesLeft = () => retry !== undefined && attempt < retry.attempts;
  if (!retriesLeft() && alreadyReloaded(page)) return () => {};
  let stopped = false;
  let probing = false;
  const reachable = () =>
    page.fetch(page.href(), { method: 'HEAD', cache: 'no-store' }).then(
      (response) => response.ok,
      () => false,
    );
  const tick = async () => {
    if (retry && retriesLeft()) {
      if (!(await reachable()) || stopped) return;
      attempt += 1;
      try {
        await retry.run(attempt);
        stop();
      } catch {
        // tried again at the next check, or left to the reload
      }
      return;
    }
    if (alreadyReloaded(page)) {
      stop();
      return;
    }
    if (!reloadIsSafe(safety)) return;
    if (!(await reachable()) || stopped || !reloadIsSafe(safety)) return;
    stop();
    const state = page.historyState();
    const base = typeof state === 'object' && state !== null ? state : {};
    page.replaceHistoryState({ ...base, [CHUNK_RELOAD_MARK]: true });
    page.reload();
  };
  const timer = setInterval(() => {
    if (stopped || probing) return;
    probing = true;
    void tick().finally(() => {
      probing = false;
    });
  }, CHUNK_CHECK_MS);
  const stop = () => {
    stopped = true;
    clearInterval(timer);
  };
  return stop;
}

/**
 * Loads a piece of interface code; a failure marks the store and starts the
 * recovery, then passes the error on.
 */
export function loadChunk<T>(store: AppStore, load: () => Promise<T>, recover: () => void): Promise<T> {
  return load().catch((error: unknown) => {
    if (!store.chunkFailed.peek()) {
      store.chunkFailed.value = true;
      recover();
    }
    throw error;
  });
}
