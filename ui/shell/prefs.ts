import { computed, signal, type ReadonlySignal } from '@preact/signals';
import type { Prefs } from './contracts';

/** Values a key has when the vault does not hold it. */
export const PREF_DEFAULTS: Prefs = Object.freeze({
  theme: 'light',
  panes: Object.freeze({}),
  deviceName: 'mac',
});

const FALLBACK_SAVE_MESSAGE = 'Could not save your preferences. Try again.';

export type PrefSave = (next: Prefs, base: Prefs) => Promise<void>;

/**
 * Saves preference objects through the backend. Only the newest object
 * matters: when an earlier save failed, the next save is diffed against the
 * last object known to be stored, so no failed key is dropped by a later
 * partial merge.
 */
export class PrefWriter {
  private readonly failedSignal = signal(false);
  private readonly messageSignal = signal('');
  private latest: Prefs | null = null;
  /** What storage held before the first write that is not yet confirmed. */
  private unconfirmedBase: Prefs | null = null;
  private sequence = 0;
  private inFlight: Promise<void> = Promise.resolve();
  private readonly running = signal(0);
  private readonly savingSignal = computed(() => this.running.value > 0);

  constructor(private save: PrefSave | null = null) {}

  /** True while the newest save has failed; the library's alert line shows `message`. */
  get failed(): ReadonlySignal<boolean> {
    return this.failedSignal;
  }

  get message(): ReadonlySignal<string> {
    return this.messageSignal;
  }

  /** A save is running; what storage holds may still be behind what the store shows. */
  get saving(): ReadonlySignal<boolean> {
    return this.savingSignal;
  }

  /** Points the writer at another backend (or none); forgets everything pending. */
  attach(save: PrefSave | null): void {
    this.save = save;
    this.latest = null;
    this.unconfirmedBase = null;
    this.sequence++;
    this.inFlight = Promise.resolve();
    this.failedSignal.value = false;
    this.messageSignal.value = '';
  }

  /** Starts saving `next` at once. Resolves either way; the outcome shows in `failed`. */
  write(next: Prefs, previous: Prefs): Promise<void> {
    if (!this.save) return Promise.resolve();
    if (this.unconfirmedBase === null) this.unconfirmedBase = previous;
    this.latest = next;
    return this.start(next, this.unconfirmedBase).then(
      () => undefined,
      () => undefined,
    );
  }

  /**
   * Saves the newest object again when its save failed, after any save still
   * running. Rejects with the failure so a flush that depends on it stops.
   */
  async retry(): Promise<void> {
    await this.inFlight.catch(() => undefined);
    if (!this.failedSignal.peek() || !this.latest || !this.unconfirmedBase) return;
    await this.start(this.latest, this.unconfirmedBase);
  }

  private start(next: Prefs, base: Prefs): Promise<void> {
    const save = this.save;
    if (!save) return Promise.resolve();
    const mine = ++this.sequence;
    this.running.value++;
    const run = (async () => {
      try {
        await save(next, base);
      } catch (error) {
        if (mine === this.sequence) {
          this.failedSignal.value = true;
          this.messageSignal.value = messageOf(error);
        }
        throw error;
      }
      if (mine === this.sequence) {
        this.unconfirmedBase = null;
        this.failedSignal.value = false;
        this.messageSignal.value = '';
      }
    })();
    const settled = run.then(
      () => undefined,
      () => undefined,
    );
    void settled.then(() => this.running.value--);
    this.inFlight = settled;
    return run;
  }
}

function messageOf(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return FALLBACK_SAVE_MESSAGE;
}

/**
 * The workspace's preferences. `set` replaces one key and hands the whole new
 * object with the previous one to the writer; nothing is written while no
 * vault is installed.
 */
export class PrefStore {
  private readonly current = signal<Prefs | null>(null);

  constructor(readonly writer: PrefWriter) {}

  /** The installed object, or null while no vault is open. Reading it subscribes. */
  get values(): Prefs | null {
    return this.current.value;
  }

  get installed(): boolean {
    return this.current.peek() !== null;
  }

  install(prefs: Prefs | undefined): void {
    const next: Record<string, unknown> = { ...(prefs ?? {}) };
    if (next.theme !== 'dark') next.theme = 'light';
    this.current.value = Object.freeze(next);
  }

  clear(): void {
    this.current.value = null;
  }

  get<T = unknown>(key: string): T {
    const values = this.current.value;
    if (values && Object.hasOwn(values, key)) return values[key] as T;
    return PREF_DEFAULTS[key] as T;
  }

  set(key: string, value: unknown): Promise<void> {
    const previous = this.current.peek();
    if (!previous) return Promise.resolve();
    const next = Object.freeze({ ...previous, [key]: value });
    this.current.value = next;
    return this.writer.write(next, previous);
  }

  update<T>(key: string, change: (value: T) => T): Promise<void> {
    return this.set(key, change(this.get<T>(key)));
  }
}

export const prefWriter = new PrefWriter();
export const prefStore = new PrefStore(prefWriter);
