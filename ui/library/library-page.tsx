// The library page as the shell mounts it: the alert line, the reading panes
// with the collection, the import status and failures, the details sidebar,
// the search palette, the drop hint and the library's keyboard shortcuts.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import './library-page.css';
import { BookDetails } from './book-details';
import type { Library } from './controller';
import { dropHandlers } from './drop-files';
import { ImportFailures, ImportStatus } from './import-area';
import { ImportButton } from './import-button';
import type { HostCommand, PaletteCommand } from './palette';
import { ReadingPanes, type PaneSlots } from './reading-panes';
import { NotebookDialog } from './notebook-dialog';
import { SearchPalette } from './search-palette';
import { DROP_HINT_TEXT, DROP_HINT_TITLE } from './texts';
import type { ImportFile } from './import/import-book';
import { UnsavedWorkPanel } from '../reading/unsaved-work-panel';
import type { UnsavedWork } from '../reading/unsaved';
import type { ReadonlySignal } from '@preact/signals';

export interface LibraryPageProps extends PaneSlots {
  library: Library;
  /** True while a modal of the shell covers the workspace: shortcuts stay quiet. */
  modalOpen?: () => boolean;
  openSettings?: () => void;
  closeSettings?: () => void;
  toggleSidebar?: () => void;
  /** The workspace's unsaved work; closed editors still holding changes are listed for recovery. */
  unsavedEntries?: ReadonlySignal<readonly UnsavedWork[]>;
  /** The window's own commands in the palette (backup, restore, lock, theme). */
  commands?: readonly HostCommand[];
}

function isMod(event: KeyboardEvent): boolean {
  return event.ctrlKey || event.metaKey;
}

export function LibraryPage(props: LibraryPageProps) {
  const { library } = props;
  const [hint, setHint] = useState(false);
  const palette = library.paletteOpen.value;
  const picker = useRef<HTMLDivElement>(null);
  const requests = library.pickerRequests.value;
  useEffect(() => {
    if (requests > 0) picker.current?.querySelector<HTMLInputElement>('input[type=file]')?.click();
  }, [requests]);

  const importFiles = (files: ImportFile[]) => {
    // Failures show in the import area; nothing else to do with them here.
    library.importFiles(files).catch(() => undefined);
  };
  const drop = useMemo(() => dropHandlers(setHint, importFiles), [library]);

  const command = (name: PaletteCommand) => {
    if (name === 'import') library.pickFiles();
    else if (name === 'settings') props.openSettings?.();
    else if (props.openNotebook) props.openNotebook();
    else void library.openNotebook();
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // A modal (ours or the shell's) owns the keyboard while it is open.
      if (event.defaultPrevented || props.modalOpen?.() || document.querySelector('dialog[open]')) return;
      const key = event.key.toLowerCase();
      if (isMod(event) && key === 'tab') {
        event.preventDefault();
        void library.cycleTab(event.shiftKey ? -1 : 1);
      } else if (isMod(event) && key === 'k') {
        event.preventDefault();
        library.openPalette();
      } else if (isMod(event) && (key === '\\' || key === '|')) {
        // With Shift held, the backslash key reads "|" on most layouts.
        event.preventDefault();
        if (event.shiftKey) library.openNewPane();
        else props.toggleSidebar?.();
      } else if (isMod(event) && key === 't') {
        event.preventDefault();
        library.newTab();
      } else if (isMod(event) && key === 'w') {
        event.preventDefault();
        void library.closeTab(library.activeTab.value);
      } else if (key === 'escape' && !palette) {
        library.closeDetails();
        props.closeSettings?.();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [library, palette, props.modalOpen, props.toggleSidebar, props.closeSettings]);

  const detailsFor = library.detailsFor.value;
  const focusReading = library.focusReading.value !== null;
  return (
    <div
      class={`kavra-library${focusReading ? ' kavra-library-focus' : ''}`}
      onDragEnter={drop.onDragEnter}
      onDragOver={drop.onDragOver}
      onDragLeave={drop.onDragLeave}
      onDrop={drop.onDrop}
    >
      {library.alert.value && (
        <p class="kavra-alert kavra-library-alert" role="alert">
          {library.alert.value}
          <button
            type="button"
            class="kavra-button kavra-button-quiet"
            onClick={() => library.dismissAlert()}
          >
            Dismiss
          </button>
        </p>
      )}
      <ImportFailures queue={library.queue} />
      {props.unsavedEntries && <UnsavedWorkPanel entries={props.unsavedEntries} />}
      <div class="kavra-library-body">
        <ReadingPanes
          library={library}
          slots={props}
          stripEnd={
            <>
              <ImportStatus queue={library.queue} notice={library.notice.value} />
              <div class="kavra-library-toolbar" ref={picker}>
                <ImportButton onFiles={importFiles} icon />
              </div>
            </>
          }
        />
        {detailsFor && !focusReading && <BookDetails library={library} bookId={detailsFor} />}
      </div>
      {hint && (
        <div class="kavra-drop-hint" aria-hidden="true">
          <p class="kavra-drop-hint-title">{DROP_HINT_TITLE}</p>
          <p>{DROP_HINT_TEXT}</p>
        </div>
      )}
      {palette && (
        <SearchPalette
          library={library}
          onClose={() => library.closePalette()}
          onCommand={command}
          commands={props.commands}
        />
      )}
      {library.notebookOpen.value && <NotebookDialog library={library} />}
    </div>
  );
}
