export type PaneName = 'tree' | 'sheet';

export interface PaneSpec {
  name: PaneName;
  defaultSize: number;
  min: number;
  max: number;
  /** Narrower than this on release collapses the pane; null for panes that never collapse. */
  snap: number | null;
  label: string;
}

export const PANES: Readonly<Record<PaneName, PaneSpec>> = {
  tree: { name: 'tree', defaultSize: 280, min: 200, max: 420, snap: 140, label: 'Book sidebar width' },
  sheet: { name: 'sheet', defaultSize: 480, min: 380, max: 720, snap: null, label: 'Reading pane width' },
};

export const KEY_STEP = 16;
export const KEY_STEP_LARGE = 64;

export interface StoredPane {
  size?: number;
  collapsed?: boolean;
}

export type PaneSizes = Readonly<Partial<Record<PaneName, StoredPane>>>;

/** Which side of the pane its separator sits on; the start edge reverses the arrow keys. */
export type SeparatorEdge = 'end' | 'start';

export function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(value, high));
}

/** Reads the `panes` preference, keeping only well-formed entries of known panes. */
export function readPaneSizes(value: unknown): PaneSizes {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return {};
  const sizes: Partial<Record<PaneName, StoredPane>> = {};
  for (const name of Object.keys(PANES) as PaneName[]) {
    const entry = (value as Record<string, unknown>)[name];
    if (!entry || typeof entry !== 'object') continue;
    const { size, collapsed } = entry as Record<string, unknown>;
    const kept: StoredPane = {};
    if (typeof size === 'number' && Number.isFinite(size))
      kept.size = clamp(Math.round(size), PANES[name].min, PANES[name].max);
    if (collapsed === true && PANES[name].snap !== null) kept.collapsed = true;
    sizes[name] = kept;
  }
  return sizes;
}

/** The width a pane shows when open: its stored size, else the default. */
export function openWidth(def: PaneSpec, stored: StoredPane | undefined): number {
  return clamp(stored?.size ?? def.defaultSize, def.min, def.max);
}

/** The drag width while dragging, nothing while collapsed, else the open width. */
export function paneWidth(
  def: PaneSpec,
  stored: StoredPane | undefined,
  live: number | undefined,
): number | null {
  if (live !== undefined) return live;
  if (stored?.collapsed) return null;
  return openWidth(def, stored);
}

/** The width shown under the pointer: the raw drag width, kept between zero (or the minimum) and the maximum. */
export function liveWidth(def: PaneSpec, raw: number): number {
  return clamp(raw, def.snap === null ? def.min : 0, def.max);
}

/** What a release at `raw` pixels leaves behind. */
export function releaseDrag(
  def: PaneSpec,
  stored: StoredPane | undefined,
  raw: number,
  beganCollapsed: boolean,
): StoredPane {
  if (def.snap !== null) {
    // A collapsed pane must be pulled strictly past the snap width to reopen.
    const threshold = beganCollapsed ? def.snap + 1 : def.snap;
    if (raw < threshold) return { ...stored, collapsed: true };
  }
  return { size: clamp(Math.round(raw), def.min, def.max) };
}

export type PaneKeyResult =
  { kind: 'size'; size: number } | { kind: 'toggle' } | { kind: 'reset' } | { kind: 'hide' };

export interface PaneKey {
  key: string;
  shiftKey?: boolean;
  altKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
}

/** What a key on a separator asks for, or null for keys it leaves alone. */
export function paneKey(
  def: PaneSpec,
  stored: StoredPane | undefined,
  event: PaneKey,
  edge: SeparatorEdge,
  enterHides = false,
): PaneKeyResult | null {
  const current = openWidth(def, stored);
  switch (event.key) {
    case 'ArrowLeft':
    case 'ArrowRight': {
      if (event.altKey || event.ctrlKey || event.metaKey) return null;
      const step = event.shiftKey ? KEY_STEP_LARGE : KEY_STEP;
      const grows = (event.key === 'ArrowRight') === (edge === 'end');
      return { kind: 'size', size: clamp(current + (grows ? step : -step), def.min, def.max) };
    }
    case 'Home':
      return { kind: 'size', size: def.min };
    case 'End':
      return { kind: 'size', size: def.max };
    case 'Enter':
      if (enterHides) return { kind: 'hide' };
      return def.snap !== null ? { kind: 'toggle' } : { kind: 'reset' };
    default:
      return null;
  }
}
