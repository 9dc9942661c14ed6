import { signal, type ReadonlySignal } from '@preact/signals';
import {
  liveWidth,
  openWidth,
  paneKey,
  paneWidth,
  PANES,
  readPaneSizes,
  releaseDrag,
  type PaneKey,
  type PaneName,
  type PaneSizes,
  type SeparatorEdge,
  type StoredPane,
} from './pane-rules';

/** Keyboard changes are stored this long after the last one. */
export const PANE_SAVE_DELAY_MS = 300;
export const PANE_READOUT_MS = 1500;
export const PANE_ANIMATION_MS = 220;

interface Drag {
  startWidth: number;
  beganCollapsed: boolean;
}

/** Live sizes of the resizable panes and their way into the `panes` preference. */
export class PaneStore {
  private readonly sizesSignal = signal<PaneSizes>({});
  private readonly live = signal<Partial<Record<PaneName, number>>>({});
  private readonly readoutSignal = signal<PaneName | null>(null);
  private readonly animatingSignal = signal<ReadonlySet<PaneName>>(new Set());
  private readonly drags = new Map<PaneName, Drag>();
  private saveTimer: ReturnType<typeof setTimeout> | null = null;
  private readoutTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly animationTimers = new Map<PaneName, ReturnType<typeof setTimeout>>();

  constructor(private persist: (sizes: PaneSizes) => void = () => {}) {}

  get sizes(): ReadonlySignal<PaneSizes> {
    return this.sizesSignal;
  }

  /** The pane whose separator shows its width after a keyboard change. */
  get readout(): ReadonlySignal<PaneName | null> {
    return this.readoutSignal;
  }

  get animating(): ReadonlySignal<ReadonlySet<PaneName>> {
    return this.animatingSignal;
  }

  setPersist(persist: (sizes: PaneSizes) => void): void {
    this.persist = persist;
  }

  /** Takes the sizes from the stored preference, dropping any pending save. */
  load(preference: unknown): void {
    this.cancelSave();
    this.sizesSignal.value = readPaneSizes(preference);
  }

  stored(name: PaneName): StoredPane | undefined {
    return this.sizesSignal.value[name];
  }

  width(name: PaneName): number | null {
    return paneWidth(PANES[name], this.sizesSignal.value[name], this.live.value[name]);
  }

  collapsed(name: PaneName): boolean {
    return this.sizesSignal.value[name]?.collapsed === true;
  }

  startDrag(name: PaneName): void {
    const stored = this.sizesSignal.peek()[name];
    const beganCollapsed = stored?.collapsed === true;
    const startWidth = beganCollapsed ? 0 : openWidth(PANES[name], stored);
    this.drags.set(name, { startWidth, beganCollapsed });
    this.live.value = { ...this.live.peek(), [name]: startWidth };
  }

  /** `delta` is the pointer's travel in the direction that widens the pane. */
  moveDrag(name: PaneName, delta: number): void {
    const drag = this.drags.get(name);
    if (!drag) return;
    this.live.value = { ...this.live.peek(), [name]: liveWidth(PANES[name], drag.startWidth + delta) };
  }

  endDrag(name: PaneName, delta: number): void {
    const drag = this.drags.get(name);
    if (!drag) return;
    this.drags.delete(name);
    const { [name]: _dropped, ...rest } = this.live.peek();
    this.live.value = rest;
    const next = releaseDrag(
      PANES[name],
      this.sizesSignal.peek()[name],
      drag.startWidth + delta,
      drag.beganCollapsed,
    );
    if (next.collapsed !== drag.beganCollapsed) this.animate(name);
    this.put(name, next, true);
  }

  cancelDrag(name: PaneName): void {
    this.drags.delete(name);
    const { [name]: _dropped, ...rest } = this.live.peek();
    this.live.value = rest;
  }

  dragging(name: PaneName): boolean {
    return this.drags.has(name);
  }

  /** Handles a key on a separator; returns true when it did something. */
  key(name: PaneName, event: PaneKey, edge: SeparatorEdge, onHide?: () => void): boolean {
    const action = paneKey(PANES[name], this.sizesSignal.peek()[name], event, edge, onHide !== undefined);
    if (!action) return false;
    switch (action.kind) {
      case 'size': {
        // Sizing a collapsed pane opens it, and opening is stored at once.
        const wasCollapsed = this.collapsed(name);
        if (wasCollapsed) this.animate(name);
        this.put(name, { size: action.size }, wasCollapsed);
        this.showReadout(name);
        return true;
      }
      case 'toggle':
        this.setCollapsed(name, !this.collapsed(name));
        return true;
      case 'reset':
        this.reset(name);
        return true;
      case 'hide':
        onHide?.();
        return true;
    }
  }

  setCollapsed(name: PaneName, collapsed: boolean): void {
    if (PANES[name].snap === null || this.collapsed(name) === collapsed) return;
    const stored = this.sizesSignal.peek()[name] ?? {};
    this.animate(name);
    this.put(
      name,
      collapsed ? { ...stored, collapsed: true } : { size: openWidth(PANES[name], stored) },
      true,
    );
  }

  reset(name: PaneName): void {
    this.put(name, { size: PANES[name].defaultSize }, true);
  }

  /** Stores a pending keyboard change now. */
  flush(): void {
    if (this.saveTimer === null) return;
    this.cancelSave();
    this.persist(this.sizesSignal.peek());
  }

  dispose(): void {
    this.cancelSave();
    if (this.readoutTimer !== null) clearTimeout(this.readoutTimer);
    for (const timer of this.animationTimers.values()) clearTimeout(timer);
    this.animationTimers.clear();
  }

  private put(name: PaneName, next: StoredPane, now: boolean): void {
    const clean: StoredPane = {};
    if (next.size !== undefined) clean.size = next.size;
    if (next.collapsed) clean.collapsed = true;
    this.sizesSignal.value = { ...this.sizesSignal.peek(), [name]: clean };
    if (now) {
      this.cancelSave();
      this.persist(this.sizesSignal.peek());
    } else {
      this.cancelSave();
      this.saveTimer = setTimeout(() => {
        this.saveTimer = null;
        this.persist(this.sizesSignal.peek());
      }, PANE_SAVE_DELAY_MS);
    }
  }

  private cancelSave(): void {
    if (this.saveTimer !== null) clearTimeout(this.saveTimer);
    this.saveTimer = null;
  }

  private showReadout(name: PaneName): void {
    if (this.readoutTimer !== null) clearTimeout(this.readoutTimer);
    this.readoutSignal.value = name;
    this.readoutTimer = setTimeout(() => {
      this.readoutTimer = null;
      this.readoutSignal.value = null;
    }, PANE_READOUT_MS);
  }

  private animate(name: PaneName): void {
    const previous = this.animationTimers.get(name);
    if (previous !== undefined) clearTimeout(previous);
    this.animatingSignal.value = new Set(this.animatingSignal.peek()).add(name);
    this.animationTimers.set(
      name,
      setTimeout(() => {
        this.animationTimers.delete(name);
        const next = new Set(this.animatingSignal.peek());
        next.delete(name);
        this.animatingSignal.value = next;
      }, PANE_ANIMATION_MS),
    );
  }
}

/** The pane sizes of this window. */
export const paneStore = new PaneStore();
