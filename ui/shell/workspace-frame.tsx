import '../kit/controls.css';
import './shell.css';
import type { ComponentChildren } from 'preact';
import { ShellLayers } from './shell-layers';

export interface WorkspaceFrameProps {
  /** The app kind, carried as `data-product`. */
  product: string;
  /** The vault session is loading or a book window is connecting. */
  opening: boolean;
  openingStatus: ComponentChildren;
  unlocked: boolean;
  lockScreen: ComponentChildren;
  locking?: boolean;
  closing?: boolean;
  busy?: boolean;
  restoreOpen?: boolean;
  /** Shown over the hidden workspace while locking (the lock curtain). */
  curtain?: ComponentChildren;
  /** The unlocked workspace. */
  children: ComponentChildren;
}

/**
 * What the window shows: the opening status first, the workspace once
 * unlocked, else the lock screen. The workspace takes no input while the
 * session is locking, closing, busy or restoring, and is hidden while locking.
 */
export function WorkspaceFrame(props: WorkspaceFrameProps) {
  let screen: ComponentChildren;
  if (props.opening) screen = props.openingStatus;
  else if (props.unlocked) {
    const inert = Boolean(props.locking || props.closing || props.busy || props.restoreOpen);
    screen = (
      <>
        <div
          class="kavra-feature-area"
          inert={inert}
          hidden={props.locking}
          aria-busy={props.busy || undefined}
        >
          {props.children}
        </div>
        {props.locking && props.curtain}
      </>
    );
  } else screen = props.lockScreen;
  return (
    <div class="kavra-app-frame" data-product={props.product}>
      {screen}
      <ShellLayers />
    </div>
  );
}
