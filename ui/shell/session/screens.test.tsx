// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { VaultSession } from '../../vault/session';
import type { PassphraseRequest, SessionVaultApi } from '../../vault/session-types';
import { pageParts } from '../../vault/testing/session-env';
import { LockScreen } from './lock-screen';
import { PassphrasePrompt } from './passphrase-prompt';
import { PrivacySection } from './privacy-section';

let root: HTMLElement;
beforeEach(() => {
  root = document.createElement('div');
  document.body.append(root);
});
afterEach(() => {
  render(null, root);
  document.body.replaceChildren();
});

function type(input: HTMLInputElement, value: string) {
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

function byLabel(text: string): HTMLInputElement {
  const label = [...root.querySelectorAll('label')].find((l) => l.textContent?.includes(text));
  const input =
    label?.querySelector('input') ?? (label?.htmlFor ? document.getElementById(label.htmlFor) : null);
  if (!(input instanceof HTMLInputElement)) throw new Error(`no field ${text}`);
  return input;
}

function button(text: string): HTMLButtonElement {
  const found = [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === text);
  if (!found) throw new Error(`no button ${text}`);
  return found;
}

describe('passphrase prompt', () => {
  function open() {
    const resolve = vi.fn();
    const request: PassphraseRequest = { title: 'Turn on password protection', resolve };
    const before = document.createElement('button');
    document.body.append(before);
    before.focus();
    act(() => render(<PassphrasePrompt request={request} />, root));
    return { resolve, before };
  }

  it('allows Continue only for two equal passphrases of at least 14 characters', async () => {
    const { resolve } = open();
    const dialog = root.querySelector('[role="dialog"]');
    expect(dialog?.getAttribute('aria-labelledby')).toBeTruthy();
    expect(dialog?.hasAttribute('data-password-prompt')).toBe(true);
    expect(document.activeElement).toBe(byLabel('New passphrase'));
    const cases: [string, string, boolean, boolean][] = [
      ['thirteen char', 'thirteen char', false, false],
      ['fourteen chars', 'fourteen charz', false, true],
      ['fourteen chars', '', false, false],
      ['fourteen chars', 'fourteen chars', true, false],
    ];
    for (const [first, repeat, enabled, mismatch] of cases) {
      await act(() => {
        type(byLabel('New passphrase'), first);
        type(byLabel('Repeat passphrase'), repeat);
      });
      expect(button('Continue').disabled, `${first}/${repeat}`).toBe(!enabled);
      expect(root.textContent?.includes('Passphrases do not match.'), `${first}/${repeat}`).toBe(mismatch);
    }
    await act(() => button('Continue').click());
    expect(resolve).toHaveBeenCalledWith('fourteen chars');
  });

  it('cancels on Escape and on a press outside, and gives focus back', async () => {
    const { resolve, before } = open();
    const dialog = root.querySelector('[role="dialog"]') as HTMLElement;
    await act(() => {
      dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    expect(resolve).toHaveBeenLastCalledWith(null);
    (root.querySelector('.kavra-modal-backdrop') as HTMLElement).dispatchEvent(
      new MouseEvent('mousedown', { bubbles: true }),
    );
    expect(resolve).toHaveBeenCalledTimes(2);
    act(() => render(null, root));
    expect(document.activeElement).toBe(before);
  });

  it('keeps Tab inside the dialog', async () => {
    open();
    const dialog = root.querySelector('[role="dialog"]') as HTMLElement;
    button('Cancel').focus();
    // Continue is disabled, so Cancel is the last stop: Tab wraps to the first field.
    const tab = new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true });
    document.activeElement?.dispatchEvent(tab);
    expect(tab.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(byLabel('New passphrase'));
    const back = new KeyboardEvent('keydown', {
      key: 'Tab',
      shiftKey: true,
      bubbles: true,
      cancelable: true,
    });
    document.activeElement?.dispatchEvent(back);
    expect(document.activeElement).toBe(button('Cancel'));
    expect(dialog.contains(document.activeElement)).toBe(true);
  });
});

/** A session over an API whose every storage call fails: enough for screens that only read its signals. */
function idleSession(): VaultSession {
  const fail = () => Promise.reject(new Error('unavailable'));
  const api = {
    newDocument: () => ({ version: 2, recs: [], bodies: [], activity: [], meta: {}, prefs: {} }),
    openDatabase: fail,
  } as unknown as SessionVaultApi;
  return new VaultSession(api, {
    window,
    now: () => 0,
    setInterval: () => 0,
    clearInterval: () => undefined,
    reload: () => undefined,
    randomBytes: (n) => new Uint8Array(n),
    host: () => undefined,
    requestPersistence: async () => undefined,
    isApple: false,
    ...pageParts(),
  });
}

describe('lock screen', () => {
  it.each([
    [false, false, 'Create your private space', true],
    [true, false, 'Unlock your space', false],
    [true, true, 'Opening your space…', false],
  ])('vault %s, busy %s: %s', (exists, busy, label, repeatShown) => {
    const session = idleSession();
    session.ready.value = true;
    session.vaultExists.value = exists;
    session.busy.value = busy;
    act(() => render(<LockScreen session={session} onToggleTheme={() => undefined} />, root));
    const submit = root.querySelector('button[type="submit"]') as HTMLButtonElement;
    expect(submit.textContent).toBe(label);
    expect(submit.disabled).toBe(busy);
    expect(root.textContent?.includes('Repeat passphrase')).toBe(repeatShown);
    const pass = byLabel('Passphrase');
    expect([pass.autocomplete, pass.minLength, pass.maxLength]).toEqual(
      exists ? ['current-password', 1, 1024] : ['new-password', 14, 1024],
    );
    expect(root.textContent).toContain('YOUR OWN LITTLE SPACE');
    expect(root.textContent).toContain('Encrypted on this device · Works offline · No account');
  });

  it('hands what was typed to the unlock, then clears it; a lock clears it too', async () => {
    const session = idleSession();
    session.ready.value = true;
    session.vaultExists.value = true;
    const unlock = vi.spyOn(session, 'unlock').mockResolvedValue();
    act(() => render(<LockScreen session={session} onToggleTheme={() => undefined} />, root));
    act(() => type(byLabel('Passphrase'), 'not the right passphrase'));
    await act(async () => {
      root.querySelector('form')?.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
    });
    expect(unlock).toHaveBeenCalledWith('not the right passphrase', '');
    expect(byLabel('Passphrase').value).toBe('');

    act(() => type(byLabel('Passphrase'), 'typed before a lock'));
    await act(() => session.lock());
    expect(byLabel('Passphrase').value).toBe('');
  });

  it('keeps the button disabled until the first read is done', () => {
    const session = idleSession();
    act(() => render(<LockScreen session={session} onToggleTheme={() => undefined} />, root));
    expect((root.querySelector('button[type="submit"]') as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('privacy section', () => {
  it('shows the failure and sets the switch back to the real state', async () => {
    const session = idleSession();
    session.protected.value = false;
    let fail!: (error: Error) => void;
    vi.spyOn(session, 'protectionChange').mockImplementation(
      () => new Promise<void>((_resolve, reject) => (fail = reject)),
    );
    act(() => render(<PrivacySection session={session} />, root));
    const toggle = byLabel('Password protection');
    expect(toggle.checked).toBe(false);
    expect(root.textContent).toContain('Opens automatically on this device.');

    await act(() => {
      toggle.checked = true;
      toggle.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(root.querySelector('[role="status"]')?.textContent).toBe('Saving…');
    expect(toggle.disabled).toBe(true);
    await act(async () => fail(new Error('')));
    expect(root.querySelector('[role="alert"]')?.textContent).toBe(
      'Could not change password protection. Reopen the app and try again.',
    );
    expect(byLabel('Password protection').checked).toBe(false);
    expect(byLabel('Password protection').disabled).toBe(false);
  });
});
