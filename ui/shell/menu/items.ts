import type { IconNode } from 'lucide';
import type { IconName } from '../../kit/icons';
import { normalizeLabel } from './normalize';

export interface MenuAction {
  kind?: 'item';
  label: string;
  icon?: IconName | IconNode;
  /** A colour swatch in place of an icon (a CSS colour). */
  swatch?: string;
  keyHint?: string;
  hint?: string;
  checked?: boolean;
  danger?: boolean;
  /** A reason makes the item disabled and becomes its tooltip. */
  disabled?: string | boolean;
  /** Toggles its check mark and leaves the menu open instead of closing it. */
  keepOpen?: boolean;
  /** Opens a further menu in place of this one. */
  submenu?: () => MenuSpec;
  run?: () => void;
}

export interface MenuSeparator {
  kind: 'separator';
}

export interface MenuHeading {
  kind: 'heading';
  label: string;
}

export type MenuEntry = MenuAction | MenuSeparator | MenuHeading;

export interface MenuSpec {
  label: string;
  items: readonly MenuEntry[];
  /** Placeholder text of a filter field; no field when absent. */
  filter?: string;
}

export function isAction(entry: MenuEntry): entry is MenuAction {
  return entry.kind === undefined || entry.kind === 'item';
}

export function isEnabled(entry: MenuEntry): entry is MenuAction {
  return isAction(entry) && !entry.disabled;
}

/**
 * The entries shown for a filter text: every action whose label contains the
 * text, each after the heading of its group. Without text, everything.
 */
export function filterEntries(entries: readonly MenuEntry[], text: string): MenuEntry[] {
  const wanted = normalizeLabel(text);
  if (!wanted) return [...entries];
  const shown: MenuEntry[] = [];
  let heading: MenuHeading | null = null;
  let headingShown = false;
  for (const entry of entries) {
    if (entry.kind === 'heading') {
      heading = entry;
      headingShown = false;
    } else if (isAction(entry) && normalizeLabel(entry.label).includes(wanted)) {
      if (heading && !headingShown) {
        shown.push(heading);
        headingShown = true;
      }
      shown.push(entry);
    }
  }
  return shown;
}

/** The next enabled entry from `from` in direction `step`, wrapping; -1 when none. */
export function moveHighlight(entries: readonly MenuEntry[], from: number, step: 1 | -1): number {
  const count = entries.length;
  if (from < 0) from = step === 1 ? -1 : count;
  for (let tried = 1; tried <= count; tried++) {
    const index = (((from + step * tried) % count) + count) % count;
    const entry = entries[index];
    if (entry && isEnabled(entry)) return index;
  }
  return -1;
}

export function firstEnabled(entries: readonly MenuEntry[]): number {
  return entries.findIndex((entry) => isEnabled(entry));
}

export function lastEnabled(entries: readonly MenuEntry[]): number {
  return entries.findLastIndex((entry) => isEnabled(entry));
}
