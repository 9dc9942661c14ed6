import { describe, expect, it } from 'vitest';
import { isMacPlatform, keyCaps } from './key-hints';

describe('key hints', () => {
  it.each([
    ['mod+shift+l', ['⌘', '⇧', 'L'], ['Ctrl', '⇧', 'L']],
    ['alt+enter', ['⌥', '↵'], ['Alt', '↵']],
    ['escape', ['esc'], ['esc']],
    ['backspace', ['⌫'], ['⌫']],
    ['arrowleft+arrowright+arrowup+arrowdown', ['←', '→', '↑', '↓'], ['←', '→', '↑', '↓']],
    ['tab', ['⇥'], ['⇥']],
    ['mod+space', ['⌘', 'Space'], ['Ctrl', 'Space']],
    ['mod+\\', ['⌘', '\\'], ['Ctrl', '\\']],
    ['mod++', ['⌘', '+'], ['Ctrl', '+']],
    ['Mod+K', ['⌘', 'K'], ['Ctrl', 'K']],
    ['f2', ['F2'], ['F2']],
  ])('%s', (hint, mac, other) => {
    expect(keyCaps(hint, true)).toEqual(mac);
    expect(keyCaps(hint, false)).toEqual(other);
  });

  it('knows a Mac keyboard from the platform', () => {
    expect(isMacPlatform({ platform: 'MacIntel', userAgent: '' })).toBe(true);
    expect(isMacPlatform({ platform: 'Win32', userAgent: 'Windows NT' })).toBe(false);
    expect(isMacPlatform({ platform: '', userAgent: 'Mozilla/5.0 (iPad; CPU OS 17_0)' })).toBe(true);
    expect(isMacPlatform(undefined)).toBe(false);
  });
});
