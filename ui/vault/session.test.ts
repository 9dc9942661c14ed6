// @vitest-environment happy-dom
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { newVaultKey, parseEnvelope, sealPlaintext, sealVault, serializeEnvelope } from './cipher';
import { MESSAGES, VaultSession } from './session';
import { vaultApi } from './session-api';
import { connectSession } from './session-events';
import { createVaultAccess } from './access';
import type { HostBridge, SessionEnvironment, WorkspaceHandle } from './session-types';
import { pageParts } from './testing/session-env';
import {
  compareAndSwapWrite,
  openVaultDatabase,
  readCurrent,
  readDeviceAccess,
  setDeviceAccess,
} from './storage';

const PASS = 'correct horse battery staple';

interface TestEnv extends SessionEnvironment {
  page: ReturnType<typeof pageParts>['state'];
  advance(ms: number): void;
  reload: ReturnType<typeof vi.fn<() => void>>;
  hidden: boolean;
  bridge: HostBridge | undefined;
}

function testEnv(parts: Parameters<typeof pageParts>[0] = {}): TestEnv {
  let time = 1_000_000;
  const ticks = new Set<() => void>();
  const page = pageParts(parts);
  const env: TestEnv = {
    ...page,
    page: page.state,
    window,
    now: () => time,
    advance(ms) {
      for (let i = 0; i < ms; i += 1000) {
        time += 1000;
        for (const tick of ticks) tick();
      }
    },
    setInterval: (fn) => {
      ticks.add(fn);
      return fn;
    },
    clearInterval: (id) => ticks.delete(id as () => void),
    reload: vi.fn<() => void>(),
    randomBytes: (n) => crypto.getRandomValues(new Uint8Array(n)),
    host: () => env.bridge,
    requestPersistence: async () => true,
    isApple: false,
    hidden: false,
    bridge: undefined,
  };
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => env.hidden });
  return env;
}

const sessions: VaultSession[] = [];
function newSession(env: TestEnv = testEnv()) {
  const session = new VaultSession(vaultApi({ worker: null }), env);
  sessions.push(session);
  return { session, env };
}

/** A workspace whose flush the test controls. */
function workspace(flush: () => Promise<void> = async () => undefined): WorkspaceHandle {
  return {
    flush: vi.fn(flush),
    refresh: async () => undefined,
    whenReady: async () => undefined,
    showSettings: () => undefined,
    closeSettings: () => undefined,
  };
}

/** Turns protection on, answering the passphrase prompt. */
async function protect(session: VaultSession, passphrase = PASS) {
  const done = session.protectionChange(true);
  await vi.waitFor(() => expect(session.prompt.value).not.toBeNull());
  session.prompt.value?.resolve(passphrase);
  await done;
}

async function db() {
  return openVaultDatabase('read');
}

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
});
afterEach(() => {
  for (const session of sessions.splice(0)) session.dispose();
});

describe('first run and device access', () => {
  it('creates the vault without a question and reopens it through device access', async () => {
    const { session } = newSession();
    await session.start();
    expect(session.unlocked.value).toBe(true);
    expect(session.protected.value).toBe(false);
    expect(session.prompt.value).toBeNull();
    expect(session.loading.value).toBe(false);

    const handle = await db();
    const stored = await readCurrent(handle);
    const access = await readDeviceAccess(handle);
    handle.close();
    expect(stored).toBe(session.envelope);
    expect(access?.salt).toBe(parseEnvelope(stored ?? '', 'read').salt);
    expect(access?.key.extractable).toBe(false);

    const again = newSession().session;
    await again.start();
    expect(again.unlocked.value).toBe(true);
    expect(again.protected.value).toBe(false);
    expect(again.envelope).toBe(stored);
  });

  it('asks for the passphrase when device access belongs to an older envelope', async () => {
    const { session } = newSession();
    await session.start();
    // A restore elsewhere left a record for another salt behind.
    const other = await newVaultKey('another passphrase of length');
    const handle = await db();
    await setDeviceAccess(handle, session.envelope ?? '', other);
    handle.close();

    const next = newSession().session;
    await next.start();
    expect(next.unlocked.value).toBe(false);
    expect(next.vaultExists.value).toBe(true);
    expect(next.notice.value).toBe(MESSAGES.unlockFailed);
  });

  it('opens a device-access vault once a window that started hidden is shown', async () => {
    await newSession().session.start();
    const { session, env } = newSession();
    const disconnect = connectSession(session, env);
    env.hidden = true;
    await session.start();
    expect(session.unlocked.value).toBe(false);
    expect(session.hasKey).toBe(false);
    env.hidden = false;
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.waitFor(() => expect(session.unlocked.value).toBe(true));
    expect(session.protected.value).toBe(false);
    disconnect();
  });

  it('shows the storage message when the database cannot be read', async () => {
    const { session } = newSession();
    globalThis.indexedDB = {
      open: () => {
        throw new Error('blocked by policy');
      },
    } as unknown as IDBFactory;
    await session.start();
    expect(session.loading.value).toBe(false);
    expect(session.unlocked.value).toBe(false);
    expect(session.notice.value).toBe(MESSAGES.cannotRead);
  });
});

describe('password protection', () => {
  it('turns on, locks, and then opens only with the passphrase', async () => {
    const { session, env } = newSession();
    await session.start();
    const ws = workspace();
    session.attachWorkspace(ws);
    await protect(session);
    expect(ws.flush).toHaveBeenCalled();
    expect(env.reload).toHaveBeenCalledTimes(1);
    expect(session.hasKey).toBe(false);
    const handle = await db();
    expect(await readDeviceAccess(handle)).toBeNull();
    handle.close();

    const { session: next } = newSession();
    await next.start();
    expect(next.unlocked.value).toBe(false);
    expect(next.vaultExists.value).toBe(true);
    expect(next.notice.value).toBe('');

    await next.unlock('not the right passphrase');
    expect(next.notice.value).toBe(MESSAGES.unlockFailed);
    expect(next.unlocked.value).toBe(false);

    await next.unlock(PASS);
    expect(next.unlocked.value).toBe(true);
    expect(next.protected.value).toBe(true);
    expect(next.notice.value).toBe('');
  });

  it('turns off again, so the next start opens without a question', async () => {
    const { session } = newSession();
    await session.start();
    await protect(session);
    const { session: locked } = newSession();
    await locked.start();
    await locked.unlock(PASS);
    await locked.protectionChange(false);
    expect(locked.protected.value).toBe(false);

    const { session: next } = newSession();
    await next.start();
    expect(next.unlocked.value).toBe(true);
    expect(next.protected.value).toBe(false);
  });

  it('refuses to turn on after a write outside this window and changes nothing', async () => {
    const { session, env } = newSession();
    await session.start();
    const handle = await db();
    const before = await readCurrent(handle);
    const outside = await newVaultKey('someone else entirely');
    const doc = vaultApi({ worker: null }).newDocument();
    const text = serializeEnvelope(await sealVault(doc, outside.key, outside.salt, 'read'));
    await compareAndSwapWrite(handle, before, text, null);

    await expect(protect(session)).rejects.toThrow(MESSAGES.changedElsewhere);
    expect(await readCurrent(handle)).toBe(text);
    expect(await readDeviceAccess(handle)).not.toBeNull();
    handle.close();
    expect(session.protected.value).toBe(false);
    expect(session.busy.value).toBe(false);
    expect(env.reload).not.toHaveBeenCalled();
  });

  it('ends quietly when the passphrase prompt is cancelled', async () => {
    const { session, env } = newSession();
    await session.start();
    const done = session.protectionChange(true);
    await vi.waitFor(() => expect(session.prompt.value?.title).toBe('Turn on password protection'));
    session.prompt.value?.resolve(null);
    await done;
    expect(session.protected.value).toBe(false);
    expect(env.reload).not.toHaveBeenCalled();
  });
});

describe('a vault written in the older document version', () => {
  /** Stores a version-1 vault under PASS, as an older release left it. */
  async function legacyVault() {
    const { key, salt } = await newVaultKey(PASS);
    const v1 = {
      version: 1,
      items: [
        {
          id: 'a1',
          done: false,
          title: 'Old note',
          body: 'kept',
          date: '',
          end: '',
          folder: '',
          updated: '2025-05-01T10:00:00Z',
        },
      ],
    };
    const plain = new TextEncoder().encode(JSON.stringify(v1));
    const text = serializeEnvelope(await sealPlaintext(plain, key, salt, 'read'));
    const handle = await db();
    await compareAndSwapWrite(handle, null, text, null);
    return { handle, text };
  }

  async function legacyCopy(handle: IDBDatabase) {
    return new Promise<unknown>((resolve) => {
      const get = handle.transaction('vault').objectStore('vault').get('before-qx-extraction');
      get.onsuccess = () => resolve(get.result);
    });
  }

  it('keeps the old envelope as the recovery copy at the first save', async () => {
    const { handle, text } = await legacyVault();
    const { session } = newSession();
    await session.start();
    await session.unlock(PASS);
    expect(session.unlocked.value).toBe(true);
    expect(session.document.value.version).toBe(2);
    expect(session.document.value.recs.some((rec) => rec.id === 'item:a1')).toBe(true);
    expect(await legacyCopy(handle)).toBeUndefined();

    await session.save(session.document.value);
    expect(await legacyCopy(handle)).toBe(text);
    expect(session.legacyEnvelope).toBeNull();
    handle.close();
  });

  it('turns protection off and on again before any save, converting what it re-seals', async () => {
    const { handle, text } = await legacyVault();
    const { session, env } = newSession();
    await session.start();
    await session.unlock(PASS);
    await session.protectionChange(false);
    await protect(session, 'a different passphrase');
    expect(env.reload).toHaveBeenCalledTimes(1);
    expect(await legacyCopy(handle)).toBe(text);
    handle.close();

    const { session: next } = newSession();
    await next.start();
    await next.unlock('a different passphrase');
    expect(next.unlocked.value).toBe(true);
    expect(next.legacyEnvelope).toBeNull();
    expect(next.document.value.recs.some((rec) => rec.id === 'item:a1')).toBe(true);
  });
});

describe('races and locking', () => {
  async function protectedVault() {
    const { session } = newSession();
    await session.start();
    await protect(session);
    const fresh = newSession();
    await fresh.session.start();
    return fresh;
  }

  it('drops an unlock that finishes after the user locked', async () => {
    const { session } = await protectedVault();
    const unlocking = session.unlock(PASS);
    await session.lock();
    await unlocking;
    expect(session.unlocked.value).toBe(false);
    expect(session.hasKey).toBe(false);
    expect(session.busy.value).toBe(false);
  });

  it('drops an unlock that finishes after the window was hidden', async () => {
    const { session, env } = await protectedVault();
    const unlocking = session.unlock(PASS);
    env.hidden = true;
    await unlocking;
    expect(session.unlocked.value).toBe(false);
    expect(session.hasKey).toBe(false);
  });

  it('locks after five idle minutes, counting presses but not pointer movement', async () => {
    const { session, env } = await protectedVault();
    const disconnect = connectSession(session, env);
    await session.unlock(PASS);
    env.advance(200_000);
    window.dispatchEvent(new Event('pointermove'));
    window.dispatchEvent(new Event('pointerdown'));
    env.advance(299_000);
    expect(env.reload).not.toHaveBeenCalled();
    env.advance(2000);
    await vi.waitFor(() => expect(env.reload).toHaveBeenCalledTimes(1));
    disconnect();
  });

  it('locks on Ctrl+Shift+L', async () => {
    const { session, env } = await protectedVault();
    const disconnect = connectSession(session, env);
    await session.unlock(PASS);
    const key = new KeyboardEvent('keydown', { key: 'L', ctrlKey: true, shiftKey: true, cancelable: true });
    window.dispatchEvent(key);
    expect(key.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(env.reload).toHaveBeenCalledTimes(1));
    disconnect();
  });

  it('locks a protected vault at once when the window is hidden', async () => {
    const { session, env } = await protectedVault();
    const disconnect = connectSession(session, env);
    await session.unlock(PASS);
    env.hidden = true;
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.waitFor(() => expect(env.reload).toHaveBeenCalledTimes(1));
    disconnect();
  });

  it('keeps the curtain with the reason when the save before locking fails', async () => {
    const { session, env } = await protectedVault();
    await session.unlock(PASS);
    session.attachWorkspace(workspace(async () => Promise.reject(new Error(''))));
    await session.lock();
    expect(session.locking.value).toBe(true);
    expect(session.notice.value).toBe(MESSAGES.lockSaveFailed);
    expect(session.hasKey).toBe(true);
    expect(env.reload).not.toHaveBeenCalled();
    await session.lock();
    expect(env.reload).not.toHaveBeenCalled();
    session.returnToDraft();
    expect(session.locking.value).toBe(false);
    expect(session.unlocked.value).toBe(true);
  });
});

describe('visibility of an open vault', () => {
  it('saves when hidden and reports a failed save', async () => {
    const { session, env } = newSession();
    const disconnect = connectSession(session, env);
    await session.start();
    const flush = vi.fn(async () => Promise.reject(new Error('')));
    session.attachWorkspace(workspace(flush));
    env.hidden = true;
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.waitFor(() => expect(session.notice.value).toBe(MESSAGES.hiddenSaveFailed));
    expect(env.reload).not.toHaveBeenCalled();
    expect(session.unlocked.value).toBe(true);
    disconnect();
  });
});

describe('closing the window', () => {
  it('stays open with the message when the save fails, and a second request retries', async () => {
    const { session, env } = newSession();
    const invoke = vi.fn(async () => ({ maximized: false }));
    env.bridge = { invoke };
    const disconnect = connectSession(session, env);
    await session.start();
    let fail = true;
    session.attachWorkspace(
      workspace(async () => (fail ? Promise.reject(new Error('disk full')) : undefined)),
    );

    window.dispatchEvent(new Event('kavra-close-request'));
    await vi.waitFor(() => expect(session.notice.value).toBe(MESSAGES.closeFailed));
    expect(session.closing.value).toBe(false);
    expect(invoke).not.toHaveBeenCalled();

    fail = false;
    window.dispatchEvent(new Event('kavra-close-request'));
    window.dispatchEvent(new Event('kavra-close-request'));
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledTimes(1));
    expect(invoke).toHaveBeenCalledWith('kavra_window', { action: 'close' });
    disconnect();
  });
});

describe('the vault access object', () => {
  it('reloads what another window of its session stored, refuses a write from outside, and reports a vault that is gone', async () => {
    const { session } = newSession();
    await session.start();
    const access = createVaultAccess(session);
    expect(access.enabled).toBe(false);
    const cohort = '0a0b0c0d-0e0f-4a1b-8c2d-3e4f5a6b7c8d';
    session.joinWindowSession(cohort);
    expect(access.enabled).toBe(true);
    expect(await access.load()).toBeUndefined();

    // A second window of the same session, holding the same key, writes a change.
    const { session: other } = newSession();
    await other.start();
    other.joinWindowSession(cohort);
    await other.save({ ...other.document.value, prefs: { theme: 'dark' } });
    const loaded = await access.load();
    expect(loaded?.prefs).toEqual({ theme: 'dark' });
    expect(session.envelope).toBe(other.envelope);
    expect(await access.load()).toBeUndefined();

    // A window on its own writes: its change is not taken over.
    const { session: outsider } = newSession();
    await outsider.start();
    await outsider.save({ ...outsider.document.value, prefs: { theme: 'light' } });
    await expect(access.load()).rejects.toThrow(
      'Another window changed this vault. Lock and unlock to reload it.',
    );
    expect(session.envelope).toBe(other.envelope);

    const handle = await db();
    await new Promise<void>((resolve) => {
      const tx = handle.transaction('vault', 'readwrite');
      tx.objectStore('vault').delete('current');
      tx.oncomplete = () => resolve();
    });
    handle.close();
    await expect(access.load()).rejects.toThrow('The vault is no longer available');
    session.pageHide();
    expect(access.enabled).toBe(false);
    await expect(access.load()).rejects.toThrow('Vault is locked');
  });
});

describe('save', () => {
  it('writes against the last envelope and refuses once locked', async () => {
    const { session } = newSession();
    await session.start();
    const first = session.envelope;
    const doc = { ...session.document.value, prefs: { theme: 'dark' } };
    await session.save(doc);
    expect(session.envelope).not.toBe(first);
    const handle = await db();
    expect(await readCurrent(handle)).toBe(session.envelope);
    handle.close();
    session.pageHide();
    await expect(session.save(doc)).rejects.toThrow(MESSAGES.locked);
  });
});
