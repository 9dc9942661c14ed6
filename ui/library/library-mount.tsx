// The library inside the shell's workspace slot: one library per unlocked
// workspace, its flush lent to locks and closes, its import lent to the
// session, its tabs and panes restored when the first state arrives and its
// preferences read again after every reload from another window.
import { computed, type ReadonlySignal } from '@preact/signals';
import { useEffect, useMemo } from 'preact/hooks';
import type { Dispatch, VaultDocument, VaultState } from '../records';
import type { UnsavedWork, UnsavedWorkRegistry } from '../reading/unsaved';
import type { ImportEnvironment } from './import/import-book';
import { createLibrary, type Library, type PrefAccess } from './controller';
import { LibraryPage, type LibraryPageProps } from './library-page';

/** What the shell's library slot hands over (a structural subset of it). */
export interface LibrarySlotLike {
  vault: { idle(): Promise<void> };
  /** Stores pending pane sizes and retries a failed preference save. */
  workspace: { flush(): Promise<void> };
  dispatch: Dispatch;
  unsavedWork: UnsavedWorkRegistry & { readonly entries?: ReadonlySignal<readonly UnsavedWork[]> };
  document: ReadonlySignal<VaultDocument>;
  openSettings(): void;
  closeSettings(): void;
  registerFlush(flush: () => Promise<void>): () => void;
  registerImport(importFiles: (files: File[]) => Promise<void> | void): () => void;
  /** Calls `dismiss` when the vault starts locking; returns the undo. */
  onLockDismiss?(dismiss: () => void): () => void;
  /**
   * The book this window was opened on (a window opened by "Open in new
   * window", also after the lock's reload): it opens and takes the focus
   * once the first state is there.
   */
  initialNote?: string | null;
}

export interface LibraryMountProps extends Omit<LibraryPageProps, 'library'> {
  slot: LibrarySlotLike;
  state: ReadonlySignal<VaultState>;
  ready: ReadonlySignal<boolean>;
  prefs: PrefAccess;
  convertBook: ImportEnvironment['convertBook'];
  /** Receives the library once made, for the rail, menus and sidebar the shell draws. */
  onLibrary?: (library: Library | null) => void;
}

export function createSlotLibrary(props: Omit<LibraryMountProps, 'onLibrary'>): Library {
  const { slot } = props;
  return createLibrary({
    state: props.state,
    notebook: computed(() => slot.document.value.notebook),
    ready: props.ready,
    dispatch: slot.dispatch,
    prefs: props.prefs,
    convertBook: props.convertBook,
    saveUnsavedWork: async () => {
      for (const entry of slot.unsavedWork.entries?.peek() ?? []) {
        if (entry.dirty.peek()) await entry.save();
      }
    },
    vaultIdle: () => slot.vault.idle(),
    retryPreferences: () => slot.workspace.flush(),
    unsavedWork: slot.unsavedWork,
    rememberWorkspace: !slot.initialNote,
  });
}

/** Wires a library to its slot; returns the undo. */
export function attachToSlot(library: Library, props: Pick<LibraryMountProps, 'slot' | 'ready'>): () => void {
  const { slot } = props;
  const stopFlush = slot.registerFlush(() => library.flushForLock());
  const stopImport = slot.registerImport((files) => library.importFiles(files).then(() => undefined));
  const stopDismiss = slot.onLockDismiss?.(() => library.dismissDialogs());
  let restored = false;
  const stopReady = props.ready.subscribe((ready) => {
    if (!ready || restored) return;
    restored = true;
    library.restoreWorkspace();
    const initial = slot.initialNote;
    if (initial && library.books.peek().some((book) => book.id === initial)) void library.openBook(initial);
  });
  let first = true;
  const stopPrefs = slot.document.subscribe(() => {
    if (first) first = false;
    else library.applyPrefs();
  });
  return () => {
    stopFlush();
    stopImport();
    stopDismiss?.();
    stopReady();
    stopPrefs();
  };
}

export function LibraryMount(props: LibraryMountProps) {
  const { slot, onLibrary } = props;
  const library = useMemo(() => createSlotLibrary(props), [slot.dispatch, slot.vault]);
  useEffect(() => {
    const detach = attachToSlot(library, props);
    onLibrary?.(library);
    return () => {
      detach();
      onLibrary?.(null);
      library.dispose();
    };
  }, [library]);
  return (
    <LibraryPage
      {...props}
      library={library}
      unsavedEntries={slot.unsavedWork.entries}
      openSettings={slot.openSettings}
      closeSettings={slot.closeSettings}
    />
  );
}
