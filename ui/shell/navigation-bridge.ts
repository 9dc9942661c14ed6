// Keeps the desktop title bar's Back and Forward buttons in step with the
// workspace. The title bar may mount after the workspace registers (it waits
// for the document to load) or mount afresh, so the whole state is pushed
// again whenever it announces itself.

export interface TitlebarNavigation {
  canBack: boolean;
  canForward: boolean;
  back: () => void;
  forward: () => void;
}

interface TitlebarController {
  setNavigation(navigation: TitlebarNavigation): void;
}

const READY_EVENT = 'kavra-titlebar-ready';
const noop = () => {};
const initial: TitlebarNavigation = Object.freeze({
  canBack: false,
  canForward: false,
  back: noop,
  forward: noop,
});

let current: TitlebarNavigation = initial;
let listening = false;
// Only the latest registration may undo: a late cleanup from an earlier one
// must not wipe the callbacks that replaced it.
let owner: object | null = null;

function push(): void {
  const titlebar = (window as Window & { __KAVRA_TITLEBAR__?: TitlebarController }).__KAVRA_TITLEBAR__;
  titlebar?.setNavigation(current);
}

/** Hands the workspace's back and forward actions to the title bar; returns the undo. */
export function register(back: () => void, forward: () => void): () => void {
  current = { ...current, back, forward };
  if (!listening) {
    window.addEventListener(READY_EVENT, push);
    listening = true;
  }
  push();
  const registration = {};
  owner = registration;
  return () => {
    if (owner !== registration) return;
    owner = null;
    window.removeEventListener(READY_EVENT, push);
    listening = false;
    current = initial;
    push();
  };
}

/** Tells the title bar whether Back and Forward can go anywhere now. */
export function update(canBack: boolean, canForward: boolean): void {
  current = { ...current, canBack, canForward };
  push();
}
