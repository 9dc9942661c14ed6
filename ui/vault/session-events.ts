import { saveFile } from '../kit/download';
import type { VaultSession } from './session';
import { IDLE_CHECK_MS, type SessionEnvironment } from './session-types';
import { pageWindowDeps } from './window-session';

/** Ctrl+Shift+L, or ⌘+Shift+L where there is a Command key; letter case ignored. */
export function isLockShortcut(event: KeyboardEvent, isApple: boolean): boolean {
  const mod = isApple ? event.metaKey : event.ctrlKey;
  return mod && event.shiftKey && !event.altKey && event.key.toLowerCase() === 'l';
}

/**
 * Connects a session to its page: the host's close request, input activity,
 * the idle clock, visibility and page hide. Returns the teardown, which also
 * closes the database.
 */
export function connectSession(session: VaultSession, env: SessionEnvironment): () => void {
  const win = env.window;
  const doc = win.document;

  const onClose = () => void session.close();
  const onPointer = () => session.touch();
  const onKey = (event: KeyboardEvent) => {
    session.touch();
    if (!isLockShortcut(event, env.isApple)) return;
    event.preventDefault();
    if (session.unlocked.peek() && session.protected.peek()) void session.lock();
  };
  const onVisibility = () => void (doc.hidden ? session.hide() : session.show());
  const onPageHide = () => session.pageHide();

  win.addEventListener('kavra-close-request', onClose);
  // Capture phase, so a view that stops propagation still counts as input.
  win.addEventListener('pointerdown', onPointer, true);
  win.addEventListener('keydown', onKey, true);
  doc.addEventListener('visibilitychange', onVisibility);
  win.addEventListener('pagehide', onPageHide);
  const timer = env.setInterval(() => session.tick(), IDLE_CHECK_MS);

  return () => {
    win.removeEventListener('kavra-close-request', onClose);
    win.removeEventListener('pointerdown', onPointer, true);
    win.removeEventListener('keydown', onKey, true);
    doc.removeEventListener('visibilitychange', onVisibility);
    win.removeEventListener('pagehide', onPageHide);
    env.clearInterval(timer);
    session.dispose();
  };
}

/** The environment of a real page. */
export function pageEnvironment(win: Window = window): SessionEnvironment {
  const nav = win.navigator;
  return {
    window: win,
    now: () => Date.now(),
    setInterval: (fn, ms) => win.setInterval(fn, ms),
    clearInterval: (id) => win.clearInterval(id as number),
    reload: () => win.location.reload(),
    randomBytes: (length) => win.crypto.getRandomValues(new Uint8Array(length)),
    host: () => win.__KAVRA_HOST__,
    requestPersistence: async () => nav.storage?.persist?.(),
    isApple: /Mac|iPhone|iPad/.test(nav.platform || nav.userAgent),
    windows: {
      ...pageWindowDeps(),
      hasLocks: () => typeof nav.locks?.request === 'function',
      host: () => win.__KAVRA_HOST__,
      openPopup: (url, name, features) => win.open(url, name, features),
      pagePath: () => win.location.pathname,
    },
    location: () => win.location.href,
    replaceLocation: (href) => win.history.replaceState(win.history.state, '', href),
    saveFile: (file, name) => saveFile([file], name, file.type, win.document),
  };
}
