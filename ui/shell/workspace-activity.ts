import { signal, type ReadonlySignal } from '@preact/signals';
import type { UnsavedWork, UnsavedWorkRegistry } from '../reading/unsaved';
import type { AppStore } from './app-store';
import { shellReloadSafety, type ReloadSafety } from './chunk-recovery';

/**
 * The application's unsaved-work registry: every long-lived editor lists
 * itself while it is open and until its work is saved or discarded.
 */
export class UnsavedWorkList implements UnsavedWorkRegistry {
  private readonly list = signal<readonly UnsavedWork[]>([]);

  get entries(): ReadonlySignal<readonly UnsavedWork[]> {
    return this.list;
  }

  add(entry: UnsavedWork): void {
    if (!this.list.peek().includes(entry)) this.list.value = [...this.list.peek(), entry];
  }

  remove(entry: UnsavedWork): void {
    this.list.value = this.list.peek().filter((candidate) => candidate !== entry);
  }

  /** An entry that is open, has unsaved changes, or is waiting to be saved. */
  busy(): boolean {
    return this.list.peek().length > 0;
  }
}

export const unsavedWork = new UnsavedWorkList();

const dispatchSources = new Set<() => boolean>();

/** Lets a dispatcher say when it has calls in flight; returns the unregister function. */
export function registerDispatchActivity(inFlight: () => boolean): () => void {
  dispatchSources.add(inFlight);
  return () => dispatchSources.delete(inFlight);
}

/** Every check a reload after a failed code load must pass, from the live workspace. */
export function workspaceReloadSafety(
  store: AppStore,
  registry: UnsavedWorkList = unsavedWork,
  win: Window = window,
): ReloadSafety {
  return shellReloadSafety(
    store,
    {
      dispatchInFlight: () => [...dispatchSources].some((inFlight) => inFlight()),
      unsavedWork: () => registry.busy(),
    },
    win,
  );
}
