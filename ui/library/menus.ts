// The entries of the tab and pane menus, as plain items the shell's menu
// service shows (label, optional key hint, danger or disabled reason, run).
import type { Library } from './controller';
import { isPlaceholder, MAX_PANES, PANE_LIMIT_MESSAGE, SPLIT_ONLY_TAB_MESSAGE } from './panes';

export interface LibraryMenuItem {
  label: string;
  keyHint?: string;
  /** A reason makes the item disabled and is its tooltip. */
  disabled?: string;
  run: () => void;
}

export interface TabMenuOptions {
  /** Opens the book in a window of its own (the host's window command). */
  openWindow?: (bookId: string) => void;
}

export function tabMenuItems(
  library: Library,
  tabId: string,
  options: TabMenuOptions = {},
): LibraryMenuItem[] {
  const layout = library.layout.value;
  const from = layout.panes.findIndex((pane) => pane.tabs.includes(tabId));
  const items: LibraryMenuItem[] = [];
  const book = !isPlaceholder(tabId);
  if (book) {
    const pinned = layout.pinned.includes(tabId);
    items.push({ label: pinned ? 'Unpin' : 'Pin', run: () => library.togglePin(tabId) });
  }
  layout.panes.forEach((_, index) => {
    if (index === from) return;
    items.push({ label: `Move to pane ${index + 1}`, run: () => library.moveTab(tabId, index) });
  });
  const full = layout.panes.length >= MAX_PANES;
  const onlyTab = (layout.panes[from]?.tabs.length ?? 0) < 2;
  items.push({
    label: 'Move to new pane',
    ...(full ? { disabled: PANE_LIMIT_MESSAGE } : onlyTab ? { disabled: SPLIT_ONLY_TAB_MESSAGE } : {}),
    run: () => library.splitTab(tabId),
  });
  if (book && options.openWindow) {
    const open = options.openWindow;
    items.push({ label: 'Open in new window', run: () => open(tabId) });
  }
  items.push({ label: 'Close tab', keyHint: 'mod+w', run: () => void library.closeTab(tabId) });
  return items;
}

export interface PaneMenuOptions {
  sidebarHidden: boolean;
  toggleSidebar: () => void;
  openSettings: () => void;
}

export function paneMenuItems(
  library: Library,
  paneIndex: number,
  options: PaneMenuOptions,
): LibraryMenuItem[] {
  const count = library.layout.value.panes.length;
  const items: LibraryMenuItem[] = [
    {
      label: 'New tab',
      keyHint: 'mod+t',
      run: () => {
        library.focusPane(paneIndex);
        library.newTab();
      },
    },
    {
      label: 'Open new pane',
      keyHint: 'mod+shift+\\',
      ...(count >= MAX_PANES ? { disabled: PANE_LIMIT_MESSAGE } : {}),
      run: () => {
        library.focusPane(paneIndex);
        library.openNewPane();
      },
    },
  ];
  if (count > 1) items.push({ label: 'Close pane', run: () => void library.closePane(paneIndex) });
  items.push(
    {
      label: options.sidebarHidden ? 'Show sidebar' : 'Hide sidebar',
      keyHint: 'mod+\\',
      run: options.toggleSidebar,
    },
    { label: 'Settings', run: options.openSettings },
  );
  return items;
}
