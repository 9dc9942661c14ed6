/** Menus stay this far inside the window. */
export const MENU_EDGE = 8;
/** Gap between a menu and the element it opens from. */
export const MENU_GAP = 4;

export type MenuAnchor =
  | { kind: 'element'; rect: { left: number; top: number; bottom: number } }
  | { kind: 'point'; x: number; y: number };

export interface MenuPlacement {
  left: number;
  top: number;
  /** The most the menu may grow to before it scrolls. */
  maxHeight: number;
}

function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(value, high));
}

export function placeMenu(
  anchor: MenuAnchor,
  menu: { width: number; height: number },
  viewport: { width: number; height: number },
): MenuPlacement {
  const rightmost = viewport.width - MENU_EDGE - menu.width;
  if (anchor.kind === 'point') {
    const maxHeight = viewport.height - 2 * MENU_EDGE;
    const height = Math.min(menu.height, maxHeight);
    return {
      left: clamp(anchor.x, MENU_EDGE, Math.max(MENU_EDGE, rightmost)),
      top: clamp(anchor.y, MENU_EDGE, Math.max(MENU_EDGE, viewport.height - MENU_EDGE - height)),
      maxHeight,
    };
  }
  const { rect } = anchor;
  const left = clamp(rect.left, MENU_EDGE, Math.max(MENU_EDGE, rightmost));
  const below = viewport.height - MENU_EDGE - rect.bottom - MENU_GAP;
  const above = rect.top - MENU_GAP - MENU_EDGE;
  if (menu.height <= below) return { left, top: rect.bottom + MENU_GAP, maxHeight: below };
  if (menu.height <= above) return { left, top: rect.top - MENU_GAP - menu.height, maxHeight: above };
  if (below >= above) return { left, top: rect.bottom + MENU_GAP, maxHeight: Math.max(0, below) };
  return { left, top: MENU_EDGE, maxHeight: Math.max(0, above) };
}
