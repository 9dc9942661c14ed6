// @vitest-environment happy-dom
import { signal } from '@preact/signals';
import { afterEach, describe, expect, it } from 'vitest';
import { newDocument } from '../records';
import { applyTheme, followSessionTheme, THEME_EVENT, theme } from './theme';

const stops: Array<() => void> = [];
afterEach(() => {
  for (const stop of stops.splice(0)) stop();
  applyTheme('light');
});

describe('the theme of the window session', () => {
  it('shows the stored theme on unlock, then what another window stores, until removed', () => {
    const session = {
      unlocked: signal(false),
      document: signal({ ...newDocument(), prefs: { theme: 'dark' } }),
    };
    applyTheme('light');
    const stop = followSessionTheme(session);
    expect(theme.value).toBe('light');

    session.unlocked.value = true;
    expect(theme.value).toBe('dark');
    expect(document.documentElement.dataset['theme']).toBe('dark');

    window.dispatchEvent(new CustomEvent(THEME_EVENT, { detail: 'light' }));
    expect(document.documentElement.dataset['theme']).toBe('light');

    stop();
    window.dispatchEvent(new CustomEvent(THEME_EVENT, { detail: 'dark' }));
    expect(theme.value).toBe('light');
  });

  it('shows light for a document that stores no theme, even after dark was chosen on the lock screen', () => {
    const session = { unlocked: signal(false), document: signal(newDocument()) };
    applyTheme('dark');
    stops.push(followSessionTheme(session));
    session.unlocked.value = true;
    expect(theme.value).toBe('light');
  });
});
