// Tabs and reading panes: at most three panes, each an ordered list of tabs
// with one active tab. A tab holds a book id, or a placeholder id for a pane
// that shows the collection. Every function returns a new layout or throws
// an Error whose message is shown as it stands.

export const MAX_PANES = 3;
export const MAX_PINS = 200;
export const PLACEHOLDER_PREFIX = 'note:read-library-';
export const PANE_LIMIT_MESSAGE = 'Up to three reading panes can be open.';
export const SPLIT_ONLY_TAB_MESSAGE = 'Open another tab before splitting this pane.';

export interface Pane {
  readonly tabs: readonly string[];
  readonly active: string;
}

export interface PaneLayout {
  readonly panes: readonly Pane[];
  /** Index of the pane that has the focus. */
  readonly current: number;
  /** Pinned book ids, in tab order. */
  readonly pinned: readonly string[];
}

export function newPlaceholder(): string {
  return `${PLACEHOLDER_PREFIX}${crypto.randomUUID()}`;
}

export function isPlaceholder(id: string): boolean {
  return id.startsWith(PLACEHOLDER_PREFIX);
}

function freshPane(): Pane {
  const id = newPlaceholder();
  return { tabs: [id], active: id };
}

/**
 * The stored pins reduced to distinct ids of active books, at most 200, in
 * their stored order.
 */
export function restorePins(stored: unknown, isActiveBook: (id: string) => boolean): string[] {
  if (!Array.isArray(stored)) return [];
  const out: string[] = [];
  for (const id of stored) {
    if (out.length >= MAX_PINS) break;
    if (typeof id === 'string' && !out.includes(id) && isActiveBook(id)) out.push(id);
  }
  return out;
}

/** Tabs a restored workspace keeps, all panes together. */
export const MAX_RESTORED_TABS = 200;

/** The open panes as `read.workspace` keeps them; pins stay in `read.pinned`. */
export interface StoredWorkspace {
  panes: { tabs: string[]; active: string }[];
  current: number;
}

export function storedWorkspace(layout: PaneLayout): StoredWorkspace {
  return {
    panes: layout.panes.map((pane) => ({ tabs: [...pane.tabs], active: pane.active })),
    current: layout.current,
  };
}

/**
 * The workspace a window left, read back from the vault: at most three panes
 * of at most 200 tabs in all, each book once and only while it is an active
 * book, collection tabs under fresh ids. Pins missing from it open first in
 * the first pane, as they do without a stored workspace. Anything unreadable
 * gives the layout of the pins alone.
 */
export function restoreLayout(
  stored: unknown,
  pins: readonly string[],
  isActiveBook: (id: string) => boolean,
): PaneLayout {
  const record = typeof stored === 'object' && stored !== null ? (stored as Record<string, unknown>) : {};
  const storedPanes = Array.isArray(record.panes) ? (record.panes as unknown[]) : [];
  const storedCurrent = Number.isInteger(record.current) ? (record.current as number) : 0;
  const seen = new Set<string>();
  const panes: Pane[] = [];
  let current = 0;
  for (const [index, entry] of storedPanes.entries()) {
    if (panes.length >= MAX_PANES || seen.size >= MAX_RESTORED_TABS) break;
    const pane = typeof entry === 'object' && entry !== null ? (entry as Record<string, unknown>) : {};
    const tabs: string[] = [];
    let active = '';
    for (const tab of Array.isArray(pane.tabs) ? (pane.tabs as unknown[]) : []) {
      if (typeof tab !== 'string' || seen.size >= MAX_RESTORED_TABS) continue;
      let kept: string;
      if (isPlaceholder(tab)) kept = newPlaceholder();
      else if (!seen.has(tab) && isActiveBook(tab)) kept = tab;
      else continue;
      seen.add(kept);
      tabs.push(kept);
      if (tab === pane.active && !active) active = kept;
    }
    if (tabs.length === 0) continue;
    if (index === storedCurrent) current = panes.length;
    panes.push({ tabs, active: active || tabs[0]! });
  }
  if (panes.length === 0) return initialLayout(pins);
  const missing = pins.filter((id) => !seen.has(id));
  if (missing.length > 0) {
    const first = panes[0]!;
    // A pane of collection tabs alone shows a pinned book rather than the collection.
    const active = first.tabs.every(isPlaceholder) ? missing[0]! : first.active;
    panes[0] = { tabs: [...missing, ...first.tabs], active };
  }
  return settle(panes, current, new Set(pins));
}

/** The layout a window starts with: pinned tabs first in the first pane. */
export function initialLayout(pins: readonly string[]): PaneLayout {
  if (pins.length === 0) return { panes: [freshPane()], current: 0, pinned: [] };
  return { panes: [{ tabs: [...pins], active: pins[0]! }], current: 0, pinned: [...pins] };
}

export function activeTab(layout: PaneLayout): string {
  return (layout.panes[layout.current] ?? layout.panes[0]!).active;
}

export function findTab(layout: PaneLayout, id: string): number {
  return layout.panes.findIndex((pane) => pane.tabs.includes(id));
}

/** Pinned tabs sit at the front of their pane, and the pin list follows tab order. */
function settle(panes: Pane[], current: number, pinned: ReadonlySet<string>): PaneLayout {
  const kept = panes
    .filter((pane) => pane.tabs.length > 0)
    .map((pane) => {
      const tabs = [...pane.tabs.filter((t) => pinned.has(t)), ...pane.tabs.filter((t) => !pinned.has(t))];
      return { tabs, active: tabs.includes(pane.active) ? pane.active : tabs[0]! };
    });
  if (kept.length === 0) return { panes: [freshPane()], current: 0, pinned: [] };
  const order = kept.flatMap((pane) => pane.tabs).filter((t) => pinned.has(t));
  return { panes: kept, current: Math.min(Math.max(current, 0), kept.length - 1), pinned: order };
}

function pinSet(layout: PaneLayout): Set<string> {
  return new Set(layout.pinned);
}

export function focusTab(layout: PaneLayout, id: string): PaneLayout {
  const index = findTab(layout, id);
  if (index < 0) return layout;
  const panes = layout.panes.map((pane, i) => (i === index ? { ...pane, active: id } : pane));
  return { ...layout, panes, current: index };
}

/**
 * Opens a book: focuses its tab wherever it is, or adds one to the current
 * pane. A collection placeholder that is the active tab makes way for the book.
 */
export function openBook(layout: PaneLayout, bookId: string): PaneLayout {
  if (findTab(layout, bookId) >= 0) return focusTab(layout, bookId);
  const panes = layout.panes.map((pane, i) => {
    if (i !== layout.current) return pane;
    const at = pane.tabs.indexOf(pane.active);
    const tabs = [...pane.tabs];
    if (isPlaceholder(pane.active)) tabs[at] = bookId;
    else tabs.splice(at + 1, 0, bookId);
    return { tabs, active: bookId };
  });
  return settle(panes, layout.current, pinSet(layout));
}

/** A new collection tab in the current pane. */
export function newTab(layout: PaneLayout): PaneLayout {
  const id = newPlaceholder();
  const panes = layout.panes.map((pane, i) =>
    i === layout.current ? { tabs: [...pane.tabs, id], active: id } : pane,
  );
  return { ...layout, panes };
}

/** The neighbour that becomes active when `id` leaves a pane. */
function nextActive(pane: Pane, id: string): string {
  if (pane.active !== id) return pane.active;
  const at = pane.tabs.indexOf(id);
  return pane.tabs[at + 1] ?? pane.tabs[at - 1] ?? '';
}

function withoutTab(pane: Pane, id: string): Pane {
  return { tabs: pane.tabs.filter((t) => t !== id), active: nextActive(pane, id) };
}

export function closeTab(layout: PaneLayout, id: string): PaneLayout {
  const pinned = pinSet(layout);
  pinned.delete(id);
  return settle(
    layout.panes.map((pane) => withoutTab(pane, id)),
    layout.current,
    pinned,
  );
}

/** Closes every tab of a book, as when the book is removed. */
export const closeBookTabs = closeTab;

/** Moves a tab to another existing pane (by index) or to a new pane at the end. */
export function moveTab(layout: PaneLayout, id: string, target: number | 'new'): PaneLayout {
  const from = findTab(layout, id);
  if (from < 0 || target === from) return layout;
  if (target === 'new') {
    if (layout.panes.length >= MAX_PANES) throw new Error(PANE_LIMIT_MESSAGE);
    const panes = [
      ...layout.panes.map((pane, i) => (i === from ? withoutTab(pane, id) : pane)),
      { tabs: [id], active: id },
    ];
    const landed = panes.filter((pane) => pane.tabs.length > 0).length - 1;
    return settle(panes, landed, pinSet(layout));
  }
  if (!layout.panes[target]) return layout;
  const panes = layout.panes.map((pane, i) => {
    if (i === from) return withoutTab(pane, id);
    if (i === target) return { tabs: [...pane.tabs, id], active: id };
    return pane;
  });
  const emptied = panes[from]!.tabs.length === 0 && from < target ? 1 : 0;
  return settle(panes, target - emptied, pinSet(layout));
}

/** Moves a tab into a new pane right after its own. */
export function splitTab(layout: PaneLayout, id: string): PaneLayout {
  const from = findTab(layout, id);
  if (from < 0) return layout;
  if (layout.panes[from]!.tabs.length < 2) throw new Error(SPLIT_ONLY_TAB_MESSAGE);
  if (layout.panes.length >= MAX_PANES) throw new Error(PANE_LIMIT_MESSAGE);
  const panes = [...layout.panes];
  panes[from] = withoutTab(panes[from]!, id);
  panes.splice(from + 1, 0, { tabs: [id], active: id });
  return settle(panes, from + 1, pinSet(layout));
}

/** A new pane showing the collection, after the current one. */
export function openNewPane(layout: PaneLayout): PaneLayout {
  if (layout.panes.length >= MAX_PANES) throw new Error(PANE_LIMIT_MESSAGE);
  const panes = [...layout.panes];
  panes.splice(layout.current + 1, 0, freshPane());
  return { ...layout, panes, current: layout.current + 1 };
}

/** Closes a pane by merging its tabs into the neighbouring pane. */
export function closePane(layout: PaneLayout, index: number): PaneLayout {
  const closing = layout.panes[index];
  if (!closing || layout.panes.length < 2) return layout;
  const into = index > 0 ? index - 1 : 1;
  const panes = layout.panes.map((pane, i) =>
    i === into
      ? { tabs: [...pane.tabs, ...closing.tabs.filter((t) => !isPlaceholder(t))], active: pane.active }
      : pane,
  );
  panes.splice(index, 1);
  return settle(panes, into > index ? into - 1 : into, pinSet(layout));
}

export function togglePin(layout: PaneLayout, id: string): PaneLayout {
  if (isPlaceholder(id) || findTab(layout, id) < 0) return layout;
  const pinned = pinSet(layout);
  if (pinned.has(id)) pinned.delete(id);
  else pinned.add(id);
  return settle([...layout.panes], layout.current, pinned);
}

/** Ctrl/⌘ Tab and its Shift variant: the next or previous tab of the current pane. */
export function cycleTab(layout: PaneLayout, step: 1 | -1): PaneLayout {
  const pane = layout.panes[layout.current];
  if (!pane || pane.tabs.length < 2) return layout;
  const at = pane.tabs.indexOf(pane.active);
  const next = pane.tabs[(at + step + pane.tabs.length) % pane.tabs.length]!;
  return focusTab(layout, next);
}

export function focusPane(layout: PaneLayout, index: number): PaneLayout {
  return layout.panes[index] ? { ...layout, current: index } : layout;
}
