// The one-time handshake that opens a window on the same unlocked vault. The
// opener asks the host (or, in a browser tab, the browser) for a window whose
// address carries a fresh token; the two meet on the channel the token names,
// and the opener hands over the key object itself, never its bytes.
import { messageOf, type HostBridge } from './session-types';
import { handshakeChannel, isWindowId, readHandshake, type Bootstrap } from './window-protocol';
import type { WindowDeps } from './window-session';

export const NOTE_WINDOW_MESSAGES = {
  noLocks: 'This system cannot coordinate note windows.',
  noLocksToJoin: 'This system cannot coordinate note windows',
  timedOut: 'The new window did not finish opening. Your tab is still here.',
  cannotShare: 'This system cannot securely share the unlocked vault.',
  cannotOpen: 'This system cannot securely open another unlocked window.',
  blocked: 'The new window was blocked. Allow local app windows and try again.',
  invalid: 'Invalid note window',
  noOpener: 'Could not connect to the original window. Close this window and try again.',
  hostFailed: 'The new window could not be opened.',
} as const;

/** How long the opener waits for the new window to report ready. */
export const OPEN_LIMIT_MS = 15_000;
/** How long a new window waits for its opener's welcome. */
export const CONNECT_LIMIT_MS = 12_000;

/** URL parameters of a window: written with history replacement, so the lock's reload keeps them. */
export const WINDOW_PARAM = 'kavra-window';
export const NOTE_PARAM = 'kavra-note';
export const SESSION_PARAM = 'kavra-session';

export function readParam(href: string, name: string): string | null {
  return new URL(href).searchParams.get(name);
}

/** `href` with parameters set, or removed where the value is null. */
export function withParams(href: string, changes: Record<string, string | null>): string {
  const url = new URL(href);
  for (const [name, value] of Object.entries(changes)) {
    if (value === null) url.searchParams.delete(name);
    else url.searchParams.set(name, value);
  }
  return url.href;
}

export interface OpenerDeps extends WindowDeps {
  /** Whether Web Locks exist: without them windows cannot take turns writing. */
  hasLocks(): boolean;
  host(): HostBridge | undefined;
  /** The browser's window.open, for a plain browser tab. */
  openPopup(url: string, name: string, features: string): Window | null;
  /** The path of the current page, which the popup opens too. */
  pagePath(): string;
}

/**
 * Opens a new window and hands it `bootstrap`; resolves with the new
 * window's client id once it has opened the vault and its workspace.
 *
 * The window is opened at once, in the same task as the user's click: a
 * browser lets a page open a popup only then. `bootstrap` may still be on
 * its way (the opener saves its work first); the new window is welcomed once
 * it is there, so it reads the vault only after that save. When it fails,
 * the new window is told why and a popup is closed again.
 */
export function openNoteWindow(bootstrap: Bootstrap | Promise<Bootstrap>, deps: OpenerDeps): Promise<string> {
  if (!deps.hasLocks()) return Promise.reject(new Error(NOTE_WINDOW_MESSAGES.noLocks));
  const token = deps.randomId();
  const channel = deps.channel(handshakeChannel(token));
  const given = Promise.resolve(bootstrap);
  let timer: unknown = null;
  let hello = false;
  let told = false;
  let popup: Window | null = null;
  const outcome = new Promise<string>((resolve, reject) => {
    timer = deps.setTimeout(() => reject(new Error(NOTE_WINDOW_MESSAGES.timedOut)), OPEN_LIMIT_MS);
    const welcome = (ready: Bootstrap) => {
      try {
        channel.postMessage({ type: 'welcome', bootstrap: ready });
      } catch {
        // The key object could not be posted: the vault is not handed over
        // in any other form.
        told = true;
        channel.postMessage({ type: 'error', error: NOTE_WINDOW_MESSAGES.cannotShare });
        reject(new Error(NOTE_WINDOW_MESSAGES.cannotOpen));
      }
    };
    given.catch(reject);
    channel.onmessage = (event) => {
      const message = readHandshake(event.data);
      if (message?.type === 'hello' && !hello) {
        hello = true;
        // A bootstrap that fails is reported below, to the window too.
        given.then(welcome, () => undefined);
      } else if (message?.type === 'ready') {
        resolve(message.client);
      }
    };
  });
  const opened = openWindow(token, deps, (window) => (popup = window));
  // Refusals of the open itself end the wait at once.
  return Promise.race([outcome, opened.then(() => outcome)])
    .catch((error: unknown) => {
      const reason = messageOf(error, NOTE_WINDOW_MESSAGES.cannotOpen);
      if (hello && !told) channel.postMessage({ type: 'error', error: reason });
      closePopup(popup);
      throw error;
    })
    .finally(() => {
      deps.clearTimeout(timer);
      channel.onmessage = null;
      channel.close();
    });
}

function closePopup(popup: Window | null): void {
  try {
    popup?.close();
  } catch {
    // Already gone.
  }
}

function openWindow(token: string, deps: OpenerDeps, opened: (popup: Window) => void): Promise<void> {
  const host = deps.host();
  if (host) {
    return host.invoke('kavra_new_window', { token }).then(
      () => undefined,
      (error: unknown) => {
        throw new Error(messageOf(error, NOTE_WINDOW_MESSAGES.hostFailed), { cause: error });
      },
    );
  }
  const url = `${deps.pagePath()}?${WINDOW_PARAM}=${token}`;
  const popup = deps.openPopup(url, `kavra-${token}`, 'popup,width=1000,height=760');
  if (!popup) return Promise.reject(new Error(NOTE_WINDOW_MESSAGES.blocked));
  opened(popup);
  // The new window reaches its opener through the channel only.
  try {
    popup.opener = null;
  } catch {
    // Some engines refuse to cut the link; the channel is the only path either way.
  }
  return Promise.resolve();
}

export interface OpenerConnection {
  bootstrap: Bootstrap;
  /** Tells the opener this window has opened the vault and its workspace. */
  ready(client: string): void;
  close(): void;
}

/** The new window's side: waits for the opener's welcome on the token's channel. */
export function connectToOpener(token: string, deps: WindowDeps): Promise<OpenerConnection> {
  if (!isWindowId(token)) return Promise.reject(new Error(NOTE_WINDOW_MESSAGES.invalid));
  const channel = deps.channel(handshakeChannel(token));
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    channel.onmessage = null;
    channel.close();
  };
  return new Promise((resolve, reject) => {
    const timer = deps.setTimeout(() => {
      close();
      reject(new Error(NOTE_WINDOW_MESSAGES.noOpener));
    }, CONNECT_LIMIT_MS);
    channel.onmessage = (event) => {
      const message = readHandshake(event.data);
      if (message?.type === 'welcome') {
        deps.clearTimeout(timer);
        channel.onmessage = null;
        resolve({
          bootstrap: message.bootstrap,
          ready: (client) => {
            if (!closed) channel.postMessage({ type: 'ready', client });
          },
          close,
        });
      } else if (message?.type === 'error') {
        deps.clearTimeout(timer);
        close();
        reject(new Error(message.error));
      }
    };
    channel.postMessage({ type: 'hello' });
  });
}
