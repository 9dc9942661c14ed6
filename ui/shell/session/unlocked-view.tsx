import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Dispatch, VaultDocument } from '../../records';
import { isPlaceholder, type Library } from '../../library';
import { createEncryptedBackend, type EncryptedBackend } from '../../vault/backend';
import { APP } from '../../kit/app';
import { appStore } from '../app-store';
import { paneStore } from '../panes/pane-store';
import { prefStore } from '../prefs';
import { Workspace } from '../workspace-layout';
import { openWorkspace, type OpenWorkspace } from '../open-workspace';
import { registerDispatchActivity, unsavedWork } from '../workspace-activity';
import { createWorkspaceDispatch, useWindowDragRegion } from '../workspace-dispatch';
import { libraryFolderImport, libraryRail, LibraryWorkspace, NARROW_WIDTH } from './library-workspace';
import type { LibrarySlot } from './library-slot';
import type { UnlockedWorkspace } from './session-root';
import { BackupSection } from './backup-section';

export interface UnlockedViewProps extends UnlockedWorkspace {
  /**
   * Replaces the library page (`null` shows the product's welcome instead);
   * without it the workspace shows the library with its sidebar and rail tools.
   */
  library?: ((slot: LibrarySlot) => ComponentChildren) | null;
}

/**
 * The unlocked window: the shell's workspace (rail, settings page with the
 * privacy section, stores and preferences) over this window's encrypted
 * backend, with the library page inside. It lends the session a real
 * workspace handle, so saving before a lock or a close runs the library's
 * flush, retries a failed preference save and waits for every queued write.
 */
export function UnlockedView(props: UnlockedViewProps) {
  const { session, document, backendOptions, rail, privacy, commands } = props;
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [open, setOpen] = useState<{
    vault: EncryptedBackend;
    workspace: OpenWorkspace;
    dispatch: Dispatch;
  } | null>(null);
  const dragRegion = useWindowDragRegion();
  const flushes = useRef(new Set<() => Promise<void>>());
  const imports = useRef<((files: File[]) => Promise<void> | void) | null>(null);
  const [library, setLibrary] = useState<Library | null>(null);
  const [sidebarHidden, setSidebarHidden] = useState(false);
  const [narrowOpen, setNarrowOpen] = useState(false);
  const [folderReport, setFolderReport] = useState<{ status?: string; error?: string }>({});
  // Settings is a navigation like any other: the open books' pending work is
  // saved first, and a failed save keeps the reader where they are, with the
  // reason in the library's alert line.
  const latestLibrary = useRef<Library | null>(null);
  latestLibrary.current = library;
  const openSettings = () => {
    const current = latestLibrary.current;
    if (current) void current.navigate(() => setSettingsOpen(true));
    else setSettingsOpen(true);
  };

  useEffect(() => {
    let vault: EncryptedBackend | null = null;
    const workspace = openWorkspace({
      store: appStore,
      prefs: prefStore,
      panes: paneStore,
      document,
      createVault: (onChange) =>
        (vault = createEncryptedBackend(
          backendOptions((doc: VaultDocument, fromStorage) => onChange(doc, fromStorage)),
        )),
    });
    let stopActivity = () => {};
    if (vault) {
      const { dispatch, inFlight } = createWorkspaceDispatch({
        backend: (vault as EncryptedBackend).backend,
        store: appStore,
        deviceName: () => (prefStore.installed ? prefStore.get('deviceName') : undefined),
      });
      stopActivity = registerDispatchActivity(inFlight);
      setOpen({ vault, workspace, dispatch });
    }
    const detach = session.attachWorkspace({
      flush: async () => {
        for (const flush of [...flushes.current]) await flush();
        await workspace.flush();
        await vault?.idle();
      },
      refresh: async () => vault?.refresh(),
      whenReady: () => workspace.ready,
      showSettings: openSettings,
      closeSettings: () => setSettingsOpen(false),
      importFiles: (files) => imports.current?.(files),
    });
    return () => {
      detach();
      stopActivity();
      setOpen(null);
      workspace.close();
    };
  }, [session, document, backendOptions]);

  const slot: LibrarySlot | null = open && {
    ...open,
    document: session.document,
    unsavedWork,
    dragRegion,
    settingsOpen,
    initialNote: session.initialNote,
    openSettings,
    closeSettings: () => setSettingsOpen(false),
    registerFlush: (flush) => {
      flushes.current.add(flush);
      return () => flushes.current.delete(flush);
    },
    onLockDismiss: (dismiss) => session.onLockDismiss(dismiss),
    registerImport: (importFiles) => {
      imports.current = importFiles;
      return () => {
        if (imports.current === importFiles) imports.current = null;
      };
    },
  };

  const busy = session.busy.value;
  const render =
    props.library === undefined
      ? (slot: LibrarySlot) => (
          <LibraryWorkspace
            slot={slot}
            commands={commands}
            openWindow={(bookId) => session.openWindow(bookId)}
            library={library}
            onLibrary={setLibrary}
            sidebarHidden={sidebarHidden}
            narrowOpen={narrowOpen}
            toggleSidebar={() => {
              if (appStore.width.peek() <= NARROW_WIDTH) {
                setSidebarHidden(false);
                setNarrowOpen((open) => !open);
              } else setSidebarHidden((hidden) => !hidden);
            }}
          />
        )
      : props.library;
  const own = props.library === undefined ? library : null;
  return (
    <Workspace
      rail={own ? libraryRail(own, rail) : { top: [], bottom: rail }}
      settingsOpen={settingsOpen}
      closeSettings={() => {
        setSettingsOpen(false);
        setFolderReport({});
      }}
      settings={{
        privacy,
        backup: <BackupSection session={session} onReport={setFolderReport} />,
        busy,
        folderImport: libraryFolderImport(own, busy, setFolderReport),
        ...folderReport,
      }}
      bookActive={own ? !isPlaceholder(own.activeTab.value) : false}
      showAllBooks={own ? () => void own.showAllBooks() : undefined}
      focusReading={own ? own.focusReading.value !== null : false}
    >
      {slot && render ? (
        <div class="kavra-unlocked-library">
          <PreferenceNotice />
          {render(slot)}
        </div>
      ) : (
        <Welcome />
      )}
    </Workspace>
  );
}

/** A preference save that failed (a theme, a pane width): its reason stays on screen until one succeeds. */
function PreferenceNotice() {
  if (!prefStore.writer.failed.value) return null;
  return (
    <p class="kavra-notice" role="alert">
      {prefStore.writer.message.value}
    </p>
  );
}

function Welcome() {
  return (
    <main class="kavra-unlocked-home">
      <PreferenceNotice />
      <h1 class="kavra-lock-heading">Quib {APP.label}</h1>
      <p class="kavra-lock-text">{APP.description}</p>
    </main>
  );
}
