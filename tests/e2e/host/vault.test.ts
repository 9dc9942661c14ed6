// The vault in the real host: a system close saves before the window goes,
// and the vault a run stored reopens in the next run without a question.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  closeMainWindow,
  startHostEnvironment,
  waitFor,
  type AppLaunch,
  type HostEnvironment,
} from './harness';

let env: HostEnvironment;
beforeAll(async () => {
  env = await startHostEnvironment();
});
afterAll(async () => {
  await env?.dispose();
});

interface VaultView {
  unlocked: boolean;
  lockScreen: boolean;
  theme: string | undefined;
}

/** What the window shows, read from the page. */
function view(app: AppLaunch): Promise<VaultView> {
  return app.exec<VaultView>(`
    return {
      unlocked: document.querySelector('nav[aria-label="Workspace tools"]') !== null,
      lockScreen: document.querySelector('input[name="passphrase"]') !== null,
      theme: document.documentElement.dataset.theme,
    };`);
}

/** The stored envelope and whether device access is kept, straight from the page's IndexedDB. */
function stored(app: AppLaunch): Promise<{ current: string | null; deviceAccess: boolean }> {
  return app.client.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const open = indexedDB.open('kavra-read-v1', 1);
     open.onerror = () => done({ current: null, deviceAccess: false });
     open.onsuccess = () => {
       const db = open.result;
       const store = db.transaction('vault').objectStore('vault');
       const current = store.get('current');
       const access = store.get('device-access');
       access.onsuccess = () => {
         db.close();
         done({ current: current.result ?? null, deviceAccess: access.result !== undefined });
       };
     };`,
    [],
  ) as Promise<{ current: string | null; deviceAccess: boolean }>;
}

describe('vault in the desktop host', () => {
  test('a system close saves the change and closes; the next run opens the vault without a question', async () => {
    const first = await env.launch();
    try {
      await waitFor(async () => (await view(first)).unlocked, { message: 'the first run to open the vault' });
      expect((await view(first)).lockScreen).toBe(false);
      const created = await stored(first);
      expect(created.deviceAccess).toBe(true);
      expect(created.current).not.toBeNull();

      // The theme preference is written through the vault once the workspace has
      // its preferences, which the library's empty state shows; the close must not lose it.
      await waitFor(
        async () =>
          first.exec<boolean>(`return document.body.textContent.includes('Make room for your next read');`),
        { message: 'the library to be ready' },
      );
      await first.exec(
        `document.querySelector('nav[aria-label="Workspace tools"] [data-tool="theme"]').click();`,
      );
      expect((await view(first)).theme).toBe('dark');
      await waitFor(async () => (await stored(first)).current !== created.current, {
        message: 'the theme preference to be saved',
      });

      await closeMainWindow(first);
    } finally {
      await first.quit();
    }

    const second = await env.launch();
    try {
      await waitFor(async () => (await view(second)).unlocked, {
        message: 'the second run to open the vault',
      });
      const now = await view(second);
      expect(now).toEqual({ unlocked: true, lockScreen: false, theme: 'dark' });
      const kept = await stored(second);
      expect(kept.deviceAccess).toBe(true);
      expect(JSON.parse(kept.current ?? '{}')).toMatchObject({ version: 1, app: 'read' });
    } finally {
      await second.quit();
    }
  });
});
