import { localKeyCaps } from './key-hints';

// Any control with `data-tooltip` (and optionally `data-key-hint`) gets a
// tooltip; one delegated listener set serves the whole document, so
// components only declare attributes.

export const TOOLTIP_DELAY_MS = 500;
/** Moving from one control to the next within this time shows the next tooltip at once. */
export const TOOLTIP_WARM_MS = 300;
/** Room needed under the control to place the tooltip below it. */
export const TOOLTIP_ROOM_BELOW = 32;
const GAP = 6;
const EDGE = 8;

export interface TooltipRect {
  left: number;
  top: number;
  bottom: number;
  width: number;
}

export interface TooltipPlacement {
  left: number;
  top: number;
  side: 'below' | 'above';
}

/** Centred under the control when enough room remains below it, else above it. */
export function placeTooltip(
  control: TooltipRect,
  tip: { width: number; height: number },
  viewport: { width: number; height: number },
): TooltipPlacement {
  const below = viewport.height - control.bottom >= TOOLTIP_ROOM_BELOW;
  const centred = control.left + control.width / 2 - tip.width / 2;
  const left = Math.max(EDGE, Math.min(centred, viewport.width - EDGE - tip.width));
  const top = below ? control.bottom + GAP : control.top - GAP - tip.height;
  return { left, top: Math.max(0, top), side: below ? 'below' : 'above' };
}

export interface TooltipOptions {
  doc?: Document;
  now?: () => number;
  /** Devices without hover (touch screens) show no tooltips. */
  canHover?: () => boolean;
  caps?: (hint: string) => string[];
}

const SELECTOR = '[data-tooltip]';

/** Starts the tooltip layer; returns its removal. */
export function installTooltips(options: TooltipOptions = {}): () => void {
  const doc = options.doc ?? document;
  const win = doc.defaultView ?? window;
  const now = options.now ?? (() => Date.now());
  const canHover = options.canHover ?? (() => win.matchMedia?.('(hover: hover)').matches ?? true);
  const caps = options.caps ?? localKeyCaps;

  const layer = doc.createElement('div');
  layer.className = 'kavra-tooltip';
  layer.id = 'kavra-tooltip';
  layer.setAttribute('role', 'tooltip');
  layer.hidden = true;
  doc.body.append(layer);

  let owner: HTMLElement | null = null;
  let pending: { control: HTMLElement; timer: ReturnType<typeof setTimeout> } | null = null;
  let closedAt = Number.NEGATIVE_INFINITY;

  const cancelPending = () => {
    if (pending) clearTimeout(pending.timer);
    pending = null;
  };

  const hide = () => {
    cancelPending();
    if (!owner) return;
    if (owner.getAttribute('aria-describedby') === layer.id) owner.removeAttribute('aria-describedby');
    owner = null;
    layer.hidden = true;
    closedAt = now();
  };

  const show = (control: HTMLElement) => {
    cancelPending();
    const text = control.dataset.tooltip ?? '';
    if (!text || !control.isConnected) return;
    layer.replaceChildren(doc.createTextNode(text));
    const hint = control.dataset.keyHint;
    if (hint) {
      const keys = doc.createElement('span');
      keys.className = 'kavra-key-hint';
      for (const cap of caps(hint)) {
        const kbd = doc.createElement('kbd');
        kbd.textContent = cap;
        keys.append(kbd);
      }
      layer.append(keys);
    }
    layer.hidden = false;
    const rect = control.getBoundingClientRect();
    const place = placeTooltip(rect, layer.getBoundingClientRect(), {
      width: win.innerWidth,
      height: win.innerHeight,
    });
    layer.style.left = `${place.left}px`;
    layer.style.top = `${place.top}px`;
    layer.dataset.side = place.side;
    if (!control.hasAttribute('aria-describedby')) control.setAttribute('aria-describedby', layer.id);
    owner = control;
  };

  const enter = (control: HTMLElement) => {
    if (!canHover()) return;
    if (owner === control || pending?.control === control) return;
    const warm = owner !== null || now() - closedAt < TOOLTIP_WARM_MS;
    if (owner) hide();
    if (warm) show(control);
    else pending = { control, timer: setTimeout(() => show(control), TOOLTIP_DELAY_MS) };
  };

  const controlOf = (target: EventTarget | null): HTMLElement | null =>
    target instanceof Element ? target.closest<HTMLElement>(SELECTOR) : null;

  const onOver = (event: PointerEvent) => {
    if (event.pointerType === 'touch') return;
    const control = controlOf(event.target);
    if (control) enter(control);
  };
  const onOut = (event: PointerEvent) => {
    const control = controlOf(event.target);
    if (!control) return;
    if (event.relatedTarget instanceof Node && control.contains(event.relatedTarget)) return;
    if (control === owner || control === pending?.control) hide();
  };
  const onFocusIn = (event: FocusEvent) => {
    const control = controlOf(event.target);
    if (control) enter(control);
  };
  const onFocusOut = (event: FocusEvent) => {
    const control = controlOf(event.target);
    if (control && (control === owner || control === pending?.control)) hide();
  };
  const onPress = (event: Event) => {
    // A control removed while its tooltip showed never reports leaving.
    if (owner && !owner.isConnected) hide();
    const control = controlOf(event.target);
    if (control && (control === owner || control === pending?.control)) hide();
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key === 'Escape' && owner) hide();
    else onPress(event);
  };

  doc.addEventListener('pointerover', onOver);
  doc.addEventListener('pointerout', onOut);
  doc.addEventListener('focusin', onFocusIn);
  doc.addEventListener('focusout', onFocusOut);
  doc.addEventListener('pointerdown', onPress, true);
  doc.addEventListener('keydown', onKey, true);
  win.addEventListener('scroll', hide, true);

  return () => {
    hide();
    doc.removeEventListener('pointerover', onOver);
    doc.removeEventListener('pointerout', onOut);
    doc.removeEventListener('focusin', onFocusIn);
    doc.removeEventListener('focusout', onFocusOut);
    doc.removeEventListener('pointerdown', onPress, true);
    doc.removeEventListener('keydown', onKey, true);
    win.removeEventListener('scroll', hide, true);
    layer.remove();
  };
}
