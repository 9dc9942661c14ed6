// Sessions for unit tests of window sharing and backups: real storage (the
// caller installs fake-indexeddb), the real cipher on this thread, a clock
// and idle timer the test moves, channels on a shared in-memory bus, and a
// workspace whose flush the test controls.
import { vi } from 'vitest';
import { VaultSession } from '../session';
import { vaultApi } from '../session-api';
import type { SessionEnvironment, SessionVaultApi, WorkspaceHandle } from '../session-types';
import { pageParts, type PagePartsState } from './session-env';
import { WindowBus } from './window-bus';

export interface HarnessEnv extends SessionEnvironment {
  page: PagePartsState;
  reload: ReturnType<typeof vi.fn<() => void>>;
}

export function harnessEnv(parts: Partial<PagePartsState> = {}): HarnessEnv {
  const page = pageParts(parts);
  return {
    ...page,
    page: page.state,
    window,
    now: () => Date.UTC(2026, 11, 14, 9, 30),
    setInterval: () => 0,
    clearInterval: () => undefined,
    reload: vi.fn<() => void>(),
    randomBytes: (n) => crypto.getRandomValues(new Uint8Array(n)),
    host: () => undefined,
    requestPersistence: async () => true,
    isApple: false,
  };
}

export interface TestWorkspace extends WorkspaceHandle {
  flush: ReturnType<typeof vi.fn<() => Promise<void>>>;
}

export function testWorkspace(flush: () => Promise<void> = async () => undefined): TestWorkspace {
  return {
    flush: vi.fn(flush),
    refresh: async () => undefined,
    whenReady: async () => undefined,
    showSettings: () => undefined,
    closeSettings: () => undefined,
  };
}

export class SessionHarness {
  readonly bus = new WindowBus();
  readonly sessions: VaultSession[] = [];

  /** A window: its session, page and workspace (attached at once, as a mounted workspace would be). */
  window(
    parts: Partial<PagePartsState> = {},
    workspace = testWorkspace(),
    api: SessionVaultApi = vaultApi({ worker: null }),
  ) {
    const env = harnessEnv({ bus: this.bus, ...parts });
    const session = new VaultSession(api, env);
    session.attachWorkspace(workspace);
    this.sessions.push(session);
    return { session, env, workspace };
  }

  /**
   * The popup path of a browser tab: the opener's popup becomes a window of
   * this harness started on the address it was given.
   */
  openPopupsAsWindows(opener: ReturnType<SessionHarness['window']>) {
    const opened: ReturnType<SessionHarness['window']>[] = [];
    opener.env.windows.openPopup = (url) => {
      const next = this.window({ href: new URL(url, opener.env.page.href).href });
      opened.push(next);
      void next.session.start();
      return {} as Window;
    };
    return opened;
  }

  dispose(): void {
    for (const session of this.sessions.splice(0)) session.dispose();
  }
}
