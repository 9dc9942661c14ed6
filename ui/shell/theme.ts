import { effect, signal } from '@preact/signals';
import { isTheme, type Theme } from '../kit/theme';
import type { Prefs } from './contracts';
import type { PrefStore } from './prefs';
import type { VaultSession } from '../vault/session';

/** Window event through which a reload from another window hands over its theme. */
export const THEME_EVENT = 'kavra-theme';

export const theme = signal<Theme>('light');

export function themeFromPrefs(prefs: Prefs | undefined): Theme {
  return prefs?.theme === 'dark' ? 'dark' : 'light';
}

export function applyTheme(next: Theme, root: HTMLElement = document.documentElement): void {
  theme.value = next;
  root.dataset.theme = next;
}

/** Switches to the other theme and, while a vault is open, stores it. */
export function toggleTheme(prefs: PrefStore | null): Theme {
  const next: Theme = theme.peek() === 'dark' ? 'light' : 'dark';
  chooseTheme(next, prefs);
  return next;
}

export function chooseTheme(next: Theme, prefs: PrefStore | null): void {
  applyTheme(next);
  if (prefs?.installed) void prefs.set('theme', next);
}

/** Tells the root (this window) to show the theme another window stored. */
export function announceTheme(value: unknown, win: Window = window): void {
  if (isTheme(value)) win.dispatchEvent(new CustomEvent(THEME_EVENT, { detail: value }));
}

/** The root's side of `announceTheme`; returns the removal. */
export function listenForTheme(win: Window = window): () => void {
  const onTheme = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (isTheme(detail)) applyTheme(detail, win.document.documentElement);
  };
  win.addEventListener(THEME_EVENT, onTheme);
  return () => win.removeEventListener(THEME_EVENT, onTheme);
}

/** The tooltip of the theme tool names what pressing it does. */
export function themeToolHint(current: Theme): string {
  return current === 'dark' ? 'Use light theme' : 'Use dark theme';
}

/**
 * Shows the document's stored theme as the window's vault session unlocks,
 * and afterwards any theme another window stores; returns the removal.
 */
export function followSessionTheme(
  session: Pick<VaultSession, 'unlocked' | 'document'>,
  win: Window = window,
): () => void {
  const stopUnlock = effect(() => {
    if (session.unlocked.value) {
      applyTheme(themeFromPrefs(session.document.peek().prefs), win.document.documentElement);
    }
  });
  const stopListening = listenForTheme(win);
  return () => {
    stopUnlock();
    stopListening();
  };
}
