import { useEffect, useState } from 'preact/hooks';
import type { EncryptedBackend } from '../../vault/backend';
import { APP } from '../../vault/session-types';
import { appStore } from '../appStore';
import { paneStore } from '../panes/paneStore';
import { prefStore } from '../prefs';
import { Workspace } from '../Workspace';
import { openWorkspace } from '../workspace';
import type { UnlockedWorkspace } from './SessionRoot';

/**
 * The unlocked window until the library takes its place in the workspace:
 * the shell's workspace (rail, settings page with the privacy section, stores
 * and preferences) over this window's encrypted backend. It lends the session
 * a real workspace handle, so saving before a lock or a close waits for every
 * queued write and retries a failed preference save.
 */
export function UnlockedView({ session, document, createBackend, rail, privacy }: UnlockedWorkspace) {
  const [settingsOpen, setSettingsOpen] = useState(false);

  useEffect(() => {
    let vault: EncryptedBackend | null = null;
    const opened = openWorkspace({
      store: appStore,
      prefs: prefStore,
      panes: paneStore,
      document,
      createVault: (onChange) => (vault = createBackend(onChange)),
    });
    const detach = session.attachWorkspace({
      flush: async () => {
        await opened.flush();
        await vault?.idle();
      },
      refresh: async () => vault?.refresh(),
      whenReady: () => opened.ready,
      showSettings: () => setSettingsOpen(true),
      closeSettings: () => setSettingsOpen(false),
    });
    return () => {
      detach();
      opened.close();
    };
  }, [session, document, createBackend]);

  const failed = prefStore.writer.failed.value;
  return (
    <Workspace
      rail={{ top: [], bottom: rail }}
      settingsOpen={settingsOpen}
      closeSettings={() => setSettingsOpen(false)}
      settings={{ privacy, busy: session.busy.value }}
    >
      <main class="kavra-unlocked-home">
        {failed && (
          <p class="kavra-notice" role="alert">
            {prefStore.writer.message.value}
          </p>
        )}
        <h1 class="kavra-lock-heading">Quib {APP.label}</h1>
        <p class="kavra-lock-text">{APP.description}</p>
      </main>
    </Workspace>
  );
}
