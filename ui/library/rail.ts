// The order of the rail's tools, as the library uses it and as `read.rail`
// stores it: `{ top: [...], bottom: [...] }`.

export const RAIL_TOOLS = [
  'new-tab',
  'search',
  'files',
  'bookmarks',
  'recent',
  'theme',
  'settings',
  'lock',
] as const;
export type RailToolId = (typeof RAIL_TOOLS)[number];

export interface RailOrder {
  top: RailToolId[];
  bottom: RailToolId[];
}

export const RAIL_LABELS: Readonly<Partial<Record<RailToolId, string>>> = {
  'new-tab': 'Import books',
  files: 'All books',
  theme: 'Appearance',
};

export function defaultRailOrder(): RailOrder {
  return {
    top: ['new-tab', 'search', 'files', 'bookmarks', 'recent'],
    bottom: ['theme', 'settings', 'lock'],
  };
}

function idList(value: unknown): string[] | null {
  return Array.isArray(value) && value.every((id) => typeof id === 'string') ? (value as string[]) : null;
}

/** Whether two orders put the same tools in the same places. */
export function sameRailOrder(a: RailOrder, b: RailOrder): boolean {
  const same = (x: readonly string[], y: readonly string[]) =>
    x.length === y.length && x.every((id, i) => id === y[i]);
  return same(a.top, b.top) && same(a.bottom, b.bottom);
}

/**
 * The stored order when it holds exactly the eight tools once each, or all
 * but `new-tab` (an order saved before that tool existed), which then goes in
 * before `search`. Anything else gives the default order.
 */
export function restoreRailOrder(stored: unknown): RailOrder {
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return defaultRailOrder();
  const top = idList((stored as Record<string, unknown>).top);
  const bottom = idList((stored as Record<string, unknown>).bottom);
  if (!top || !bottom) return defaultRailOrder();
  const all = [...top, ...bottom];
  const distinct = new Set(all);
  const known = all.every((id) => (RAIL_TOOLS as readonly string[]).includes(id));
  if (!known || distinct.size !== all.length) return defaultRailOrder();
  if (all.length === RAIL_TOOLS.length) return { top: top as RailToolId[], bottom: bottom as RailToolId[] };
  if (all.length === RAIL_TOOLS.length - 1 && !distinct.has('new-tab')) {
    const insert = (list: string[]) => {
      const at = list.indexOf('search');
      return (at < 0 ? list : [...list.slice(0, at), 'new-tab', ...list.slice(at)]) as RailToolId[];
    };
    return { top: insert(top), bottom: insert(bottom) };
  }
  return defaultRailOrder();
}
