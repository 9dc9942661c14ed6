import { useEffect, useRef, useState } from 'preact/hooks';
import { APP } from '../../vault/session-types';
import { appStore } from '../appStore';
import { prefStore, prefWriter } from '../prefs';
import type { UnlockedWorkspace } from './SessionRoot';
import { VaultTools } from './VaultTools';

/**
 * The unlocked window until the workspace frame takes this place: the word
 * mark, the vault tools and a settings page with the privacy section. It
 * lends the session a real workspace handle, so saving before a lock or a
 * close waits for every queued write.
 */
export function UnlockedView({ session, document, createBackend, toggleTheme, privacy }: UnlockedWorkspace) {
  const [settings, setSettings] = useState(false);
  const ready = useRef(Promise.resolve());
  const heading = useRef<HTMLHeadingElement>(null);

  useEffect(() => {
    prefStore.install(document.prefs);
    const vault = createBackend((doc, fromStorage) => {
      if (fromStorage) prefStore.install(doc.prefs);
    });
    const stopStatus = vault.status.subscribe((status) => (appStore.status.value = status));
    prefWriter.attach((next, base) => vault.savePrefs(next, base));
    const detach = session.attachWorkspace({
      flush: async () => {
        await prefWriter.retry();
        await vault.idle();
      },
      refresh: () => vault.refresh(),
      whenReady: () => ready.current,
      showSettings: () => setSettings(true),
      closeSettings: () => setSettings(false),
    });
    return () => {
      detach();
      stopStatus();
      prefWriter.attach(null);
      prefStore.clear();
      vault.close();
    };
  }, [session, createBackend, document]);

  useEffect(() => {
    if (settings) heading.current?.focus();
  }, [settings]);

  return (
    <div class="kavra-unlocked">
      <header class="kavra-lock-bar">
        <span class="kavra-word-mark">
          Quib <b>{APP.label}</b>
        </span>
        <VaultTools session={session} onToggleTheme={toggleTheme} onSettings={() => setSettings(true)} />
      </header>
      {prefWriter.failed.value && (
        <p class="kavra-notice-bar" role="alert">
          {prefWriter.message.value}
        </p>
      )}
      {settings ? (
        <main
          class="kavra-settings-page"
          onKeyDown={(event) => {
            if (event.key === 'Escape') setSettings(false);
          }}
        >
          <h1 ref={heading} tabIndex={-1}>
            Settings
          </h1>
          <p class="kavra-settings-text">Preferences and backups for this vault.</p>
          <button type="button" class="kavra-button" onClick={() => setSettings(false)}>
            Back to Read
          </button>
          {privacy}
        </main>
      ) : (
        <main class="kavra-unlocked-home">
          <h1 class="kavra-lock-heading">{APP.promise}</h1>
          <p class="kavra-lock-text">{APP.description}</p>
        </main>
      )}
    </div>
  );
}
