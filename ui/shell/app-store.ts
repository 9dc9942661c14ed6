import { computed, signal, type ReadonlySignal, type Signal } from '@preact/signals';
import { makeState } from '../records/base';
import type { BackendStatus, WorkspaceState } from './contracts';

/** Below this width menus open as a bottom sheet and the layout goes compact. */
export const PHONE_WIDTH = 761;

/** No records and no bodies: what the store holds while no vault is open. */
export const EMPTY_STATE: WorkspaceState = makeState([]);

const INITIAL_STATUS: BackendStatus = Object.freeze({
  online: true,
  pending: 0,
  locked: false,
  channel: '',
});

export interface AppStore {
  readonly state: Signal<WorkspaceState>;
  readonly version: Signal<number>;
  readonly ready: Signal<boolean>;
  readonly width: Signal<number>;
  readonly phone: ReadonlySignal<boolean>;
  readonly status: Signal<BackendStatus>;
  readonly backendKind: Signal<'local'>;
  readonly chunkFailed: Signal<boolean>;
}

export function createAppStore(): AppStore {
  const width = signal(1512);
  return {
    state: signal(EMPTY_STATE),
    version: signal(0),
    ready: signal(false),
    width,
    phone: computed(() => width.value < PHONE_WIDTH),
    status: signal(INITIAL_STATUS),
    backendKind: signal('local'),
    chunkFailed: signal(false),
  };
}

/** The one store of this window. */
export const appStore = createAppStore();

/** Replaces the workspace state; `version` only moves when the object really changed. */
export function publishState(store: AppStore, next: WorkspaceState): void {
  if (store.state.peek() === next) return;
  store.state.value = next;
  store.version.value = store.version.peek() + 1;
}

/** Forgets every record and body, as on lock or window close. */
export function emptyState(store: AppStore): void {
  publishState(store, EMPTY_STATE);
  store.ready.value = false;
  store.status.value = INITIAL_STATUS;
}

/** Keeps `width` equal to the window's inner width; returns the removal. */
export function trackWindowWidth(store: AppStore, win: Window = window): () => void {
  const read = () => {
    store.width.value = win.innerWidth;
  };
  read();
  win.addEventListener('resize', read);
  return () => win.removeEventListener('resize', read);
}
