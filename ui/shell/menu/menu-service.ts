import { signal, type ReadonlySignal } from '@preact/signals';
import type { MenuSpec } from './items';

export type MenuOrigin =
  { element: HTMLElement } | { point: { x: number; y: number }; returnTo?: HTMLElement };

export interface OpenMenu {
  def: MenuSpec;
  origin: MenuOrigin;
  /** The menu this one was opened from, for Backspace in an empty filter. */
  parent: OpenMenu | null;
  /** Counts openings so the view starts fresh for every menu. */
  serial: number;
}

const current = signal<OpenMenu | null>(null);
let serial = 0;
/** A press on the opener closes its menu; the click that follows must not open it again. */
let pressedOpener: { element: HTMLElement; at: number } | null = null;
const TOGGLE_WINDOW_MS = 500;

/** The menu on screen, if any. There is never more than one. */
export const openMenuState: ReadonlySignal<OpenMenu | null> = current;

/** Opens a menu under an element or at a point; any open menu closes first. */
export function openMenu(def: MenuSpec, origin: MenuOrigin): void {
  const pressed = pressedOpener;
  pressedOpener = null;
  if (
    'element' in origin &&
    pressed?.element === origin.element &&
    Date.now() - pressed.at < TOGGLE_WINDOW_MS
  )
    return;
  current.value = { def, origin, parent: null, serial: ++serial };
}

/** Closes the menu for a press outside it; a press on its own opener makes the opener a toggle. */
export function closeMenuFromPress(target: EventTarget | null): void {
  const open = current.peek();
  if (!open) return;
  const opener = 'element' in open.origin ? open.origin.element : null;
  pressedOpener =
    opener && target instanceof Node && opener.contains(target) ? { element: opener, at: Date.now() } : null;
  closeMenu(false);
}

/** Replaces the open menu by a further one that remembers its parent. */
export function openSubmenu(def: MenuSpec): void {
  const parent = current.peek();
  if (!parent) return;
  current.value = { def, origin: parent.origin, parent, serial: ++serial };
}

/** Back to the parent menu; returns false when there is none. */
export function backToParent(): boolean {
  const parent = current.peek()?.parent;
  if (!parent) return false;
  current.value = { ...parent, serial: ++serial };
  return true;
}

/** Closes the menu; by default the focus goes back to where the menu came from. */
export function closeMenu(restoreFocus = true): void {
  const open = current.peek();
  if (!open) return;
  current.value = null;
  if (!restoreFocus) return;
  const back = 'element' in open.origin ? open.origin.element : open.origin.returnTo;
  if (back?.isConnected) back.focus();
}
