import {
  clock as wallClock,
  createDispatcher,
  type Dispatch,
  type OpBackend,
  type WorkspaceClock,
} from '../records';
import { publishState, type AppStore } from './app-store';
import { useDragRegion } from './drag-region';
import { toasts, type ToastStack } from './toasts';

/** The one owner of the vault, on this device. */
export const OWNER = 'vantel';
const DEFAULT_DEVICE = 'mac';

export interface WorkspaceDispatchOptions {
  backend: OpBackend;
  store: AppStore;
  /** The `deviceName` preference as it is now. */
  deviceName: () => unknown;
  clock?: WorkspaceClock;
  /** Where failures without a place of their own are shown. */
  stack?: ToastStack;
  /** Loads the code that holds the operations; a failure starts the shell's recovery. */
  loadOperations?: () => Promise<void>;
  onLoadFailed?: (error: unknown) => void;
}

export interface WorkspaceDispatch {
  dispatch: Dispatch;
  /** Whether any dispatch has not settled yet: a reload now could lose it. */
  inFlight: () => boolean;
}

/** Shows a failure that has no message area of its own. */
export function showErrorToast(message: string, stack: ToastStack = toasts): void {
  stack.show(message, { tone: 'error' });
}

/**
 * The workspace's dispatcher: calls go out as the owner on this device,
 * applied states become the workspace state, and a refusal the caller did
 * not take itself appears as an error toast.
 */
export function createWorkspaceDispatch(options: WorkspaceDispatchOptions): WorkspaceDispatch {
  const stack = options.stack ?? toasts;
  let pending = 0;
  const dispatch = createDispatcher({
    backend: options.backend,
    clock: options.clock ?? wallClock,
    actor: () => {
      const device = options.deviceName();
      return { who: OWNER, device: typeof device === 'string' && device !== '' ? device : DEFAULT_DEVICE };
    },
    publish: (state) => publishState(options.store, state),
    showError: (message) => showErrorToast(message, stack),
    track: async (task) => {
      pending++;
      try {
        return await task;
      } finally {
        pending--;
      }
    },
    ...(options.loadOperations ? { loadOperations: options.loadOperations } : {}),
    ...(options.onLoadFailed ? { onLoadFailed: options.onLoadFailed } : {}),
  });
  return { dispatch, inFlight: () => pending > 0 };
}

/** A window drag region whose refused drag is reported as an error toast. */
export function useWindowDragRegion(stack: ToastStack = toasts): (element: HTMLElement | null) => void {
  return useDragRegion((message) => showErrorToast(message, stack));
}
