// The reading view's entry in the application's unsaved-work registry, the
// recovery copy it can download, and the save callback built on the dispatcher.

import { computed, signal, type ReadonlySignal } from '@preact/signals';
import type { Dispatch, ReadingState } from '../records';
import type { SaveLoop, SaveReading } from './save-loop';
import { MESSAGES } from './position';
import { saveFile, type SaveOutcome } from '../kit/download';

/** One long-lived editor's unsaved work, as the registry lists it. */
export interface UnsavedWork {
  readonly title: string;
  readonly dirty: ReadonlySignal<boolean>;
  /** The last save failure, shown beside the entry. */
  readonly error: ReadonlySignal<string>;
  /** The editor closed while its work was unsaved. */
  readonly closed: ReadonlySignal<boolean>;
  save(): Promise<void>;
  discard(): Promise<void>;
  /** Saves a decrypted recovery copy where the user chooses. */
  download(): Promise<SaveOutcome>;
}

/** The application's registry; the library saves every entry before it navigates. */
export interface UnsavedWorkRegistry {
  add(entry: UnsavedWork): void;
  remove(entry: UnsavedWork): void;
}

export const RECOVERY_FILE = 'kavra-reading-recovery.json';

export function recoveryText(title: string, file: string | null, state: ReadingState): string {
  return JSON.stringify({ version: 1, book: title, file, state }, null, 2);
}

export interface ReadingEntryOptions {
  title: string;
  file: string | null;
  loop: SaveLoop;
  state: () => ReadingState;
  discard: () => Promise<void>;
  registry: UnsavedWorkRegistry | undefined;
}

/**
 * Registers "Reading: {title}". Once the view has closed, the entry leaves the
 * registry by itself as soon as nothing is unsaved.
 */
export function registerReadingWork(options: ReadingEntryOptions) {
  const closed = signal(false);
  const entry: UnsavedWork = {
    title: `Reading: ${options.title}`,
    dirty: computed(() => options.loop.dirty.value),
    error: options.loop.error,
    closed,
    save: () => options.loop.run(),
    discard: () => options.discard(),
    download: () =>
      saveFile(
        [recoveryText(options.title, options.file, options.state())],
        RECOVERY_FILE,
        'application/json',
      ),
  };
  options.registry?.add(entry);
  let stopWatch: (() => void) | null = null;
  return {
    entry,
    /** The view closes: a clean entry goes now, a dirty one once it is saved or discarded. */
    close(): void {
      if (closed.peek()) return;
      closed.value = true;
      stopWatch = options.loop.dirty.subscribe((dirty) => {
        if (dirty) return;
        options.registry?.remove(entry);
        // Called from inside the subscription on its first run; defer the unhook.
        queueMicrotask(() => stopWatch?.());
      });
    },
  };
}

/**
 * The save callback over the dispatcher: quiet (the view shows refusals in its
 * own line) and rejecting, so the loop keeps the change and offers retry.
 */
export function dispatchSave(dispatch: Dispatch): SaveReading {
  return async (id, state, base) => {
    let refusal: Error | null = null;
    const result = await dispatch(
      'kavra.reader.update',
      { id, state, base },
      {
        onError: (error) => {
          refusal = error;
        },
      },
    );
    if (refusal) throw refusal;
    if (!result) throw new Error(MESSAGES.saveFallback);
  };
}
