// @vitest-environment happy-dom
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { NOTE_WINDOW_MESSAGES } from './note-window';
import { MESSAGES } from './session';
import { SessionHarness, testWorkspace } from './testing/session-harness';
import { settle } from './testing/window-bus';
import { PEER_SILENT_MS } from './window-session';

let harness: SessionHarness;
beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  harness = new SessionHarness();
});
afterEach(() => harness.dispose());

const param = (href: string, name: string) => new URL(href).searchParams.get(name);

/** An unlocked window and a second one it opened on `note:book`. */
async function twoWindows() {
  const main = harness.window();
  await main.session.start();
  const opened = harness.openPopupsAsWindows(main);
  await main.session.openWindow('note:book');
  const second = opened[0];
  if (!second) throw new Error('no window was opened');
  return { main, second };
}

describe('opening a window on the unlocked vault', () => {
  it("the new window opens unlocked on the given book, in the opener's window session", async () => {
    const { main, second } = await twoWindows();
    const cohort = main.session.windowSession?.id ?? '';
    expect(cohort).toMatch(/^[a-f0-9-]{36}$/);
    expect(second.session.unlocked.value).toBe(true);
    expect(second.session.loading.value).toBe(false);
    expect(second.session.initialNote).toBe('note:book');
    expect(second.session.envelope).toBe(main.session.envelope);
    expect(second.session.protected.value).toBe(main.session.protected.value);
    expect(second.session.windowSession?.id).toBe(cohort);
    // The address keeps what a reload (the lock) needs, and no longer the token.
    expect(param(second.env.page.href, 'kavra-window')).toBeNull();
    expect(param(second.env.page.href, 'kavra-note')).toBe('note:book');
    expect(param(second.env.page.href, 'kavra-session')).toBe(cohort);
    expect(param(main.env.page.href, 'kavra-session')).toBe(cohort);
    expect(main.session.windowSession?.members()).toContain(second.session.windowSession?.client);
    // No document crossed the channel: only the handshake and session messages did.
    const welcome = harness.bus.log.find((entry) => entry.message.type === 'welcome');
    expect(Object.keys(welcome?.message.bootstrap as object).sort()).toEqual([
      'cohort',
      'key',
      'members',
      'note',
      'salt',
    ]);
  });

  it('refuses while the window is locking, and a ninth window beside eight', async () => {
    const main = harness.window();
    await main.session.start();
    main.session.locking.value = true;
    await expect(main.session.openWindow('note:x')).rejects.toThrow(MESSAGES.unlockBeforeWindow);
    main.session.locking.value = false;
    main.session.joinWindowSession(harness.bus.id());
    for (let i = 0; i < 8; i += 1) main.session.windowSession?.expectPeer(harness.bus.id());
    await expect(main.session.openWindow('note:x')).rejects.toThrow(MESSAGES.windowLimit);
  });

  it('a new window without an opener shows why on its lock screen after twelve seconds and holds no key', async () => {
    const lonely = harness.window({
      href: `http://kavra.localhost/index.html?kavra-window=${harness.bus.id()}`,
    });
    const starting = lonely.session.start();
    await settle();
    expect(lonely.session.loading.value).toBe(true);
    await harness.bus.advance(12_000);
    await starting;
    expect(lonely.session.loading.value).toBe(false);
    expect(lonely.session.unlocked.value).toBe(false);
    expect(lonely.session.hasKey).toBe(false);
    expect(lonely.session.notice.value).toBe(NOTE_WINDOW_MESSAGES.noOpener);
  });
});

describe('a window session', () => {
  it('locking one window saves every window first and locks them all', async () => {
    const { main, second } = await twoWindows();
    main.workspace.flush.mockClear();
    await main.session.lock();
    await settle();
    expect(second.workspace.flush).toHaveBeenCalledTimes(1);
    expect(main.workspace.flush).toHaveBeenCalledTimes(1);
    expect(main.env.reload).toHaveBeenCalledTimes(1);
    expect(second.env.reload).toHaveBeenCalledTimes(1);
    // The second window did not save again on the way out.
    expect(second.workspace.flush).toHaveBeenCalledTimes(1);
  });

  it('a window that cannot save stops the lock; both curtains show why', async () => {
    const main = harness.window();
    await main.session.start();
    const opened = harness.openPopupsAsWindows(main);
    // The new window's workspace refuses to save.
    const failing = testWorkspace(async () =>
      Promise.reject(new Error('Disk full. Your draft is still here.')),
    );
    main.env.windows.openPopup = (url) => {
      const next = harness.window({ href: new URL(url, main.env.page.href).href }, failing);
      opened.push(next);
      void next.session.start();
      return {} as Window;
    };
    await main.session.openWindow('note:book');
    const second = opened[0]!;
    // A question open in either window closes as the lock begins, even one that stops.
    const dismissed: string[] = [];
    main.session.onLockDismiss(() => dismissed.push('main'));
    second.session.onLockDismiss(() => dismissed.push('second'));
    await main.session.lock();
    await settle();
    expect(dismissed.sort()).toEqual(['main', 'second']);
    expect(main.env.reload).not.toHaveBeenCalled();
    expect(main.session.locking.value).toBe(true);
    expect(main.session.notice.value).toBe('Disk full. Your draft is still here.');
    expect(second.session.locking.value).toBe(true);
    expect(second.session.notice.value).toBe('Disk full. Your draft is still here.');
    expect(second.env.reload).not.toHaveBeenCalled();
  });

  it('a window that died without a word is not waited for', async () => {
    const main = harness.window();
    await main.session.start();
    const opened: ReturnType<SessionHarness['window']>[] = [];
    main.env.windows.openPopup = (url) => {
      const next = harness.window({ href: new URL(url, main.env.page.href).href });
      // This window sends no heartbeats: after its handshake it is never heard again.
      next.env.windows.setInterval = () => 0;
      opened.push(next);
      void next.session.start();
      return {} as Window;
    };
    await main.session.openWindow('note:book');
    const second = opened[0]!;
    await harness.bus.advance(PEER_SILENT_MS);
    await main.session.lock();
    expect(main.env.reload).toHaveBeenCalledTimes(1);
    expect(second.workspace.flush).not.toHaveBeenCalled();
  });

  it("after the lock's reload and an unlock, each window rejoins its session from the address", async () => {
    const { main, second } = await twoWindows();
    const cohort = main.session.windowSession?.id;
    // The reload: a new page on the same address.
    const again = harness.window({ href: second.env.page.href });
    await again.session.start();
    expect(again.session.unlocked.value).toBe(true);
    expect(again.session.initialNote).toBe('note:book');
    expect(again.session.windowSession?.id).toBe(cohort);
    await settle();
    expect(main.session.windowSession?.members()).toContain(again.session.windowSession?.client);
  });
});
