import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';
import { PANES, type PaneName, type SeparatorEdge } from './pane-rules';
import { paneStore as defaultStore, type PaneStore } from './pane-store';

export interface SeparatorProps {
  pane: PaneName;
  /** `start` when the separator sits on the pane's leading edge (the pane grows leftwards). */
  edge: SeparatorEdge;
  store?: PaneStore;
  /** Enter hides the whole sidebar instead of collapsing the pane. */
  onHide?: () => void;
}

/** A focusable vertical separator that resizes one pane by pointer or keyboard. */
export function Separator({ pane, edge, store = defaultStore, onHide }: SeparatorProps) {
  const def = PANES[pane];
  const origin = useRef<{ x: number; pointer: number } | null>(null);
  const width = store.width(pane);
  const direction = edge === 'end' ? 1 : -1;
  const showReadout = store.readout.value === pane && width !== null;

  return (
    <div
      class={store.dragging(pane) ? 'kavra-separator kavra-separator-dragging' : 'kavra-separator'}
      role="separator"
      tabIndex={0}
      aria-orientation="vertical"
      aria-label={def.label}
      aria-valuemin={def.min}
      aria-valuemax={def.max}
      aria-valuenow={width ?? 0}
      data-pane={pane}
      data-edge={edge}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        event.currentTarget.setPointerCapture(event.pointerId);
        event.currentTarget.focus();
        origin.current = { x: event.clientX, pointer: event.pointerId };
        store.startDrag(pane);
      }}
      onPointerMove={(event) => {
        if (origin.current?.pointer !== event.pointerId) return;
        store.moveDrag(pane, (event.clientX - origin.current.x) * direction);
      }}
      onPointerUp={(event) => {
        if (origin.current?.pointer !== event.pointerId) return;
        const delta = (event.clientX - origin.current.x) * direction;
        origin.current = null;
        store.endDrag(pane, delta);
      }}
      onPointerCancel={() => {
        origin.current = null;
        store.cancelDrag(pane);
      }}
      onKeyDown={(event) => {
        if (store.key(pane, event, edge, onHide)) event.preventDefault();
      }}
    >
      {showReadout && (
        <span class="kavra-separator-readout" aria-hidden="true">
          {width} px
        </span>
      )}
    </div>
  );
}

export interface PaneProps {
  pane: PaneName;
  store?: PaneStore;
  class?: string;
  label?: string;
  children?: ComponentChildren;
}

/** A pane whose width follows the store; collapsed panes take no room. */
export function Pane({ pane, store = defaultStore, class: className, label, children }: PaneProps) {
  const width = store.width(pane);
  const classes = ['kavra-pane'];
  if (className) classes.push(className);
  if (store.animating.value.has(pane)) classes.push('kavra-pane-animating');
  if (width === null) classes.push('kavra-pane-collapsed');
  return (
    <section
      class={classes.join(' ')}
      aria-label={label}
      data-pane={pane}
      inert={width === null}
      style={{ width: `${width ?? 0}px` }}
    >
      {children}
    </section>
  );
}
