import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import type { VaultDocument } from '../../records';
import { createVaultAccess } from '../../vault/access';
import type { BackendOptions } from '../../vault/backend';
import { railUtilities, type RailTool } from '../rail';
import { WorkspaceFrame } from '../workspace-frame';
import type { VaultSession } from '../../vault/session';
import { APP } from '../../kit/app';
import { prefStore } from '../prefs';
import { followSessionTheme, theme, toggleTheme as switchTheme } from '../theme';
import { LockCurtain, NoticeBar, OpeningScreen } from './curtains';
import { LockScreen } from './lock-screen';
import { PassphrasePrompt } from './passphrase-prompt';
import { PrivacySection } from './privacy-section';
import { RestoreDialog } from './restore-dialog';
import { railLock, sessionCommands, type SessionCommand } from './session-commands';

/** Everything an unlocked window's workspace is given by the session. */
export interface UnlockedWorkspace {
  session: VaultSession;
  document: VaultDocument;
  /**
   * What this window's encrypted local backend over the document is made of;
   * the workspace (whose code loads later) makes it, owns it and closes it.
   */
  backendOptions(onChange: (document: VaultDocument, fromStorage: boolean) => void): BackendOptions;
  rail: RailTool[];
  commands: SessionCommand[];
  toggleTheme(): void;
  /** The settings page's privacy section. */
  privacy: ComponentChildren;
}

export interface SessionRootProps {
  session: VaultSession;
  /** Renders the workspace frame of an unlocked window. */
  workspace(props: UnlockedWorkspace): ComponentChildren;
  onRestore?: () => void;
}

/**
 * The window's root: the opening status while the vault is read, the
 * workspace once unlocked, the lock screen otherwise. Dialogs and curtains
 * of the session sit above whichever is shown.
 */
export function SessionRoot({ session, workspace, onRestore }: SessionRootProps) {
  useEffect(() => followSessionTheme(session), [session]);
  // The theme is stored as a preference only while the vault is open.
  const toggleTheme = () => void switchTheme(session.unlocked.peek() ? prefStore : null);
  const prompt = session.prompt.value;
  return (
    <>
      <WorkspaceFrame
        product={APP.kind}
        opening={session.loading.value}
        openingStatus={<OpeningScreen />}
        unlocked={session.unlocked.value}
        lockScreen={
          <LockScreen
            session={session}
            onToggleTheme={toggleTheme}
            onRestore={onRestore ?? (() => session.backup.openDialog())}
          />
        }
        locking={session.locking.value}
        closing={session.closing.value}
        busy={session.busy.value}
        restoreOpen={session.backup.dialogOpen.value}
        curtain={<LockCurtain session={session} />}
      >
        {!session.locking.value && <NoticeBar session={session} />}
        <UnlockedArea session={session} workspace={workspace} toggleTheme={toggleTheme} />
      </WorkspaceFrame>
      <RestoreDialog session={session} />
      {prompt && <PassphrasePrompt key={prompt.title} request={prompt} />}
    </>
  );
}

/** Hands the workspace what it needs to open over the document this unlock produced. */
function UnlockedArea({
  session,
  workspace,
  toggleTheme,
}: {
  session: VaultSession;
  workspace: SessionRootProps['workspace'];
  toggleTheme(): void;
}) {
  const [document] = useState(() => session.document.peek());
  const [backendOptions] = useState(
    () =>
      (onChange: (doc: VaultDocument, fromStorage: boolean) => void): BackendOptions => ({
        document,
        save: session.save,
        onChange: (doc, fromStorage) => {
          session.document.value = doc;
          onChange(doc, fromStorage);
        },
        access: createVaultAccess(session),
      }),
  );
  const showSettings = () => session.workspace.peek()?.showSettings();
  const tools = railUtilities({
    theme: theme.value,
    toggleTheme,
    openSettings: showSettings,
    busy: session.busy.value,
    lock: { protected: session.protected.value, run: () => railLock(session) },
  });
  return workspace({
    session,
    document,
    backendOptions,
    rail: [tools.theme, tools.settings, tools.lock].filter((tool) => tool !== null),
    commands: sessionCommands(session, { toggleTheme, showSettings }),
    toggleTheme,
    privacy: <PrivacySection session={session} />,
  });
}
