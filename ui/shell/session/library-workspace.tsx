// The library as the unlocked workspace shows it: the book sidebar in the
// resizable `tree` pane beside the library page, and the library's tools in
// the rail in the order `read.rail` stores, with the shell's own tools (theme,
// settings, lock) kept where that order puts them.
import type { ReadonlySignal } from '@preact/signals';
import type { ComponentChildren } from 'preact';
import type { VaultState } from '../../records';
import { convertBook } from '../../formats';
import {
  BookSidebar,
  FolderImport,
  LibraryMount,
  libraryRailActions,
  paneMenuItems,
  RAIL_LABELS,
  tabMenuItems,
  type Library,
  type LibraryMenuItem,
  type LibraryRailTool,
  type PaneSlots,
} from '../../library';
import { appStore } from '../app-store';
import type { IconName } from '../../kit/icons';
import { openMenu } from '../menu/menu-service';
import type { MenuAction } from '../menu/items';
import { Pane, Separator } from '../panes/separator';
import { prefStore } from '../prefs';
import type { RailTool } from '../rail';
import type { LibrarySlot } from './library-slot';
import type { SessionCommand } from './session-commands';
import { messageOf } from '../../vault/session-types';
import './library-workspace.css';

const TOOL_ICONS: Record<LibraryRailTool, IconName> = {
  'new-tab': 'plus',
  search: 'search',
  files: 'library',
  bookmarks: 'bookmark',
  recent: 'clock',
};

const TOOL_KEYS: Partial<Record<LibraryRailTool, string>> = { search: 'mod+k' };

function menuActions(items: readonly LibraryMenuItem[]): MenuAction[] {
  return items.map((item) => ({
    label: item.label,
    ...(item.keyHint ? { keyHint: item.keyHint } : {}),
    ...(item.disabled ? { disabled: item.disabled } : {}),
    run: item.run,
  }));
}

/**
 * The rail for this library: every tool in the stored order, the library's
 * own from `libraryRailActions`, the shell's taken from `shellTools` by id.
 */
export function libraryRail(
  library: Library | null,
  shellTools: readonly RailTool[],
): { top: RailTool[]; bottom: RailTool[] } {
  if (!library) return { top: [], bottom: [...shellTools] };
  const actions = libraryRailActions(library);
  const order = library.rail.value;
  const tool = (id: string): RailTool | null => {
    const shell = shellTools.find((candidate) => candidate.id === id);
    if (shell) return shell;
    const action = actions[id as LibraryRailTool] as (typeof actions)[LibraryRailTool] | undefined;
    if (!action) return null;
    const key = TOOL_KEYS[id as LibraryRailTool];
    return {
      id,
      label: RAIL_LABELS[id as LibraryRailTool] ?? action.label,
      hint: action.label,
      icon: TOOL_ICONS[id as LibraryRailTool],
      current: action.current,
      ...(key ? { keyHint: key } : {}),
      run: async () => {
        await action.run();
      },
    };
  };
  const pick = (ids: readonly string[]) => ids.map(tool).filter((entry) => entry !== null);
  return { top: pick(order.top), bottom: pick(order.bottom) };
}

export interface LibraryWorkspaceProps {
  slot: LibrarySlot;
  /** The session's commands, offered in the palette. */
  commands?: readonly SessionCommand[];
  /** Opens a book in a new window that shares this window's unlocked vault. */
  openWindow?: (bookId: string) => Promise<void>;
  library: Library | null;
  onLibrary: (library: Library | null) => void;
  sidebarHidden: boolean;
  toggleSidebar: () => void;
  /** On a narrow window the sidebar shows only once asked for. */
  narrowOpen?: boolean;
}

/** The window width at and below which the book sidebar lies over the page. */
export const NARROW_WIDTH = 700;

/** The sidebar and the library page side by side. */
export function LibraryWorkspace(props: LibraryWorkspaceProps) {
  const { slot, library, sidebarHidden, toggleSidebar } = props;
  const windows = library && props.openWindow ? bookWindows(library, props.openWindow) : null;
  const onTabMenu = (bookId: string, anchor: HTMLElement) => {
    if (!library) return;
    const options = windows ? { openWindow: windows.open } : {};
    openMenu(
      { label: 'Tab actions', items: menuActions(tabMenuItems(library, bookId, options)) },
      { element: anchor },
    );
  };
  const onTextMenu: NonNullable<PaneSlots['onTextMenu']> = (items, point, returnTo) => {
    openMenu({ label: 'Text actions', items: menuActions(items) }, { point, returnTo });
  };
  const commands = props.commands?.map((command) => ({
    id: command.id,
    title: command.label,
    run: command.run,
  }));
  const onPaneMenu = (event: MouseEvent) => {
    if (!library || event.defaultPrevented) return;
    // Only the tab strip's free space: the reading surface keeps its own context menu.
    const strip = (event.target as HTMLElement | null)?.closest('.kavra-tab-strip');
    const pane = strip?.closest('.kavra-reading-pane');
    if (!pane?.parentElement) return;
    event.preventDefault();
    const index = [...pane.parentElement.children].indexOf(pane);
    const items = paneMenuItems(library, index, {
      sidebarHidden,
      toggleSidebar,
      openSettings: slot.openSettings,
    });
    openMenu(
      { label: 'Pane actions', items: menuActions(items) },
      { point: { x: event.clientX, y: event.clientY } },
    );
  };
  // Below 700 pixels the sidebar would leave the books no room: it stays out of
  // the way until asked for, and then lies over the page.
  const narrow = appStore.width.value <= NARROW_WIDTH;
  const shown =
    !sidebarHidden && (!narrow || props.narrowOpen === true) && library?.focusReading.value == null;
  return (
    <div
      class={`kavra-library-workspace${narrow ? ' kavra-library-workspace-narrow' : ''}`}
      onContextMenu={onPaneMenu}
    >
      {library && shown && (
        <>
          <Pane pane="tree" label="Book sidebar" class="kavra-library-tree">
            <BookSidebar library={library} />
          </Pane>
          <Separator pane="tree" edge="end" onHide={toggleSidebar} />
        </>
      )}
      <LibraryMount
        slot={slot}
        state={appStore.state as ReadonlySignal<VaultState>}
        ready={appStore.ready}
        prefs={prefStore}
        convertBook={convertBook}
        onLibrary={props.onLibrary}
        onTabMenu={onTabMenu}
        onTextMenu={onTextMenu}
        toggleSidebar={toggleSidebar}
        commands={commands}
        {...(windows ? { openWindow: windows.open, moveToWindow: windows.move } : {})}
        dragRegion={slot.dragRegion}
      />
    </div>
  );
}

export const OPEN_WINDOW_FAILED = 'Could not open the new window';

/**
 * "Open in new window" keeps the tab here; a tab dragged out of the window
 * moves, so it closes here once its window has opened. A failure (the host's
 * limit, a blocked popup, a window that never answered) shows in the
 * library's alert line.
 */
function bookWindows(library: Library, openWindow: (bookId: string) => Promise<void>) {
  const open = async (bookId: string): Promise<boolean> => {
    try {
      await openWindow(bookId);
      return true;
    } catch (error) {
      library.showAlert(messageOf(error, OPEN_WINDOW_FAILED));
      return false;
    }
  };
  return {
    open: (bookId: string) => void open(bookId),
    move: (bookId: string) =>
      void open(bookId).then((opened) => {
        if (opened) void library.closeTab(bookId);
      }),
  };
}

/** Folder import in the settings page, its outcome shown in the page's status and error lines. */
export function libraryFolderImport(
  library: Library | null,
  busy: boolean,
  report: (status: { status?: string; error?: string }) => void,
): ComponentChildren {
  if (!library) return null;
  return (
    <FolderImport
      library={library}
      busy={busy}
      onStatus={(status) => report({ status })}
      onError={(error) => report({ error })}
    />
  );
}
