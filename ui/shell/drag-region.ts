import { useCallback, useEffect, useRef } from 'preact/hooks';

export const WINDOW_CONTROL_UNAVAILABLE = 'Window control unavailable. Use the desktop window menu.';

// Presses on these keep their own meaning (clicks, focus, text selection,
// tab dragging) instead of moving the window.
const INTERACTIVE = 'button,a,input,select,label,textarea,[role=tablist]';

type WindowAction = 'drag' | 'toggle-maximize';

interface HostBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

// Read at press time rather than at attach time: the bridge is injected by
// the host and a plain browser tab never has it.
function hostBridge(): HostBridge | undefined {
  const host = (window as Window & { __KAVRA_HOST__?: Partial<HostBridge> }).__KAVRA_HOST__;
  return host && typeof host.invoke === 'function' ? (host as HostBridge) : undefined;
}

function pressedOnInteractive(target: EventTarget | null): boolean {
  const element = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  return element?.closest(INTERACTIVE) != null;
}

/**
 * Lets a press on `element` move the window, and a double press toggle
 * maximize, as a native title bar would. Returns a function that detaches it.
 */
export function attachDragRegion(element: HTMLElement, notify: (message: string) => void): () => void {
  const onMouseDown = (event: MouseEvent) => {
    // A region that has left the document takes no presses of its own.
    if (event.button !== 0 || !element.isConnected) return;
    const host = hostBridge();
    if (!host || pressedOnInteractive(event.target)) return;
    event.preventDefault();
    const action: WindowAction = event.detail === 2 ? 'toggle-maximize' : 'drag';
    // A bridge that throws synchronously is treated like one that rejects.
    Promise.resolve()
      .then(() => host.invoke('kavra_window', { action }))
      .catch(() => notify(WINDOW_CONTROL_UNAVAILABLE));
  };
  element.addEventListener('mousedown', onMouseDown);
  return () => element.removeEventListener('mousedown', onMouseDown);
}

/**
 * A stable callback ref that makes every element it is given a drag region
 * (one ref serves all tab strips and reading bars of the window), and releases
 * each when it leaves the document. The latest `notify` is used, so callers
 * may pass a fresh closure on every render.
 */
export function useDragRegion(notify: (message: string) => void): (element: HTMLElement | null) => void {
  const latestNotify = useRef(notify);
  latestNotify.current = notify;
  const attached = useRef(new Map<HTMLElement, () => void>());
  useEffect(() => {
    const regions = attached.current;
    return () => {
      for (const detach of regions.values()) detach();
      regions.clear();
    };
  }, []);
  return useCallback((element: HTMLElement | null) => {
    const regions = attached.current;
    // A ref is released with null, not with the element it held: let go of
    // whatever has left the document, now and once the render has finished.
    const release = () => {
      for (const [region, detach] of regions) {
        if (region.isConnected) continue;
        detach();
        regions.delete(region);
      }
    };
    if (element === null) {
      release();
      queueMicrotask(release);
      return;
    }
    if (regions.has(element)) return;
    regions.set(
      element,
      attachDragRegion(element, (message) => latestNotify.current(message)),
    );
  }, []);
}
