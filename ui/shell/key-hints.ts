// Key hints are written once, in a neutral form such as "mod+shift+l", and
// shown in the terms of the keyboard in front of the user.

const MAC_NAMES: Record<string, string> = { mod: '⌘', alt: '⌥' };
const OTHER_NAMES: Record<string, string> = { mod: 'Ctrl', alt: 'Alt' };
const SHARED_NAMES: Record<string, string> = {
  shift: '⇧',
  enter: '↵',
  escape: 'esc',
  backspace: '⌫',
  arrowleft: '←',
  arrowright: '→',
  arrowup: '↑',
  arrowdown: '↓',
  left: '←',
  right: '→',
  up: '↑',
  down: '↓',
  tab: '⇥',
  space: 'Space',
};

export function isMacPlatform(nav: Pick<Navigator, 'platform' | 'userAgent'> | undefined): boolean {
  if (!nav) return false;
  return /mac|iphone|ipad|ipod/i.test(nav.platform || nav.userAgent || '');
}

/** One key cap per key of the hint, in order. */
export function keyCaps(hint: string, mac: boolean): string[] {
  // Keys are joined by "+"; a "+" standing where a key belongs is the plus key ("mod++").
  const keys = [...hint.trim().matchAll(/([^+]+|\+)(?:\+|$)/g)]
    .map((match) => (match[1] ?? '').trim())
    .filter((key) => key.length > 0);
  return keys.map((key) => {
    const lower = key.toLowerCase();
    const platformName = (mac ? MAC_NAMES : OTHER_NAMES)[lower];
    return platformName ?? SHARED_NAMES[lower] ?? key.toUpperCase();
  });
}

/** Caps for this device's keyboard. */
export function localKeyCaps(hint: string): string[] {
  return keyCaps(hint, isMacPlatform(globalThis.navigator));
}
