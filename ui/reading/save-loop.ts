// The autosave of one reading view: every change restarts a 700 ms timer; the
// loop sends one state at a time with the base it last loaded or saved, so a
// save from another window is seen as a conflict and never overwritten.

import { batch, computed, signal, type ReadonlySignal } from '@preact/signals';
import { checkReadingState, type ReadingState } from '../records';
import { MESSAGES } from './position';

export const SAVE_DELAY_MS = 700;

/** Stores one book's state; rejects with the refusal whose message the view shows. */
export type SaveReading = (bookId: string, state: ReadingState, base: string | null) => Promise<void>;

export type SaveStatus = 'saved' | 'unsaved' | 'saving' | 'failed';

export interface SaveLoopOptions {
  bookId: string;
  save: SaveReading;
  /** The working state; read at every save. */
  current: () => ReadingState;
  /** Runs before each save, e.g. to record the text anchor; not itself a change. */
  prepare?: () => void;
  /** The JSON text of the stored state the view loaded, or null. */
  base: string | null;
  delayMs?: number;
}

export function errorText(error: unknown): string {
  return error instanceof Error && error.message ? error.message : MESSAGES.saveFallback;
}

export class SaveLoop {
  private readonly unsavedSig = signal(false);
  private readonly savingSig = signal(false);
  private readonly errorSig = signal('');
  private base: string | null;
  private version = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private inFlight: Promise<unknown> | null = null;
  private running: Promise<void> | null = null;
  private stopped = false;

  readonly status: ReadonlySignal<SaveStatus> = computed(() => {
    if (this.errorSig.value) return 'failed';
    if (this.savingSig.value) return 'saving';
    return this.unsavedSig.value ? 'unsaved' : 'saved';
  });
  readonly dirty: ReadonlySignal<boolean> = this.unsavedSig;
  readonly error: ReadonlySignal<string> = this.errorSig;
  /** The footer's line about the saved place. */
  readonly footer: ReadonlySignal<string> = computed(() => {
    if (this.savingSig.value) return MESSAGES.saving;
    return this.unsavedSig.value ? MESSAGES.waiting : MESSAGES.onDevice;
  });

  constructor(private readonly options: SaveLoopOptions) {
    this.base = options.base;
  }

  get currentBase(): string | null {
    return this.base;
  }

  /** Marks the state unsaved and restarts the timer. */
  changed(): void {
    this.version++;
    this.unsavedSig.value = true;
    this.restartTimer();
  }

  private restartTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (this.stopped) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      // A failure is shown by the view; the timer has nobody else to tell.
      this.run().catch(() => undefined);
    }, this.options.delayMs ?? SAVE_DELAY_MS);
  }

  /**
   * Saves until nothing is unsaved. Resolves when the state is stored;
   * rejects with the failure, which stays shown until retry or discard.
   */
  run(): Promise<void> {
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    if (this.running) return this.running;
    const task = this.loop().finally(() => {
      if (this.running === task) this.running = null;
    });
    this.running = task;
    return task;
  }

  private async loop(): Promise<void> {
    if (this.inFlight) await this.inFlight.catch(() => undefined);
    this.errorSig.value = '';
    while (this.unsavedSig.peek()) {
      const version = this.version;
      let copy: ReadingState;
      try {
        this.options.prepare?.();
        copy = structuredClone(this.options.current()) as ReadingState;
        checkReadingState(copy);
      } catch (error) {
        this.fail(error);
        throw error;
      }
      this.savingSig.value = true;
      const sending = this.options.save(this.options.bookId, copy, this.base);
      this.inFlight = sending;
      try {
        await sending;
      } catch (error) {
        batch(() => {
          this.savingSig.value = false;
          this.fail(error);
        });
        throw error;
      } finally {
        if (this.inFlight === sending) this.inFlight = null;
      }
      batch(() => {
        this.base = JSON.stringify(copy);
        this.savingSig.value = false;
        if (this.version === version) this.unsavedSig.value = false;
      });
    }
  }

  private fail(error: unknown): void {
    this.errorSig.value = `${errorText(error)} ${MESSAGES.stillHere}`;
  }

  /**
   * Waits for a save in flight, then adopts the stored state (read only then,
   * so a save that just landed is what comes back) as saved.
   */
  async discard(loadStored: () => ReadingState | undefined): Promise<ReadingState | undefined> {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (this.inFlight) await this.inFlight.catch(() => undefined);
    const stored = loadStored();
    batch(() => {
      this.base = stored ? JSON.stringify(stored) : null;
      this.version++;
      this.unsavedSig.value = false;
      this.errorSig.value = '';
    });
    return stored;
  }

  /** Stops the timer; saving stays possible (the unsaved-work entry may still run it). */
  stopTimer(): void {
    this.stopped = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** Settles when no save is in flight. */
  settled(): Promise<void> {
    return (this.inFlight ?? Promise.resolve()).then(
      () => undefined,
      () => undefined,
    );
  }
}
