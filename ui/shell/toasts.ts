import { signal, type ReadonlySignal } from '@preact/signals';

export const TOAST_LIMIT = 3;
export const TOAST_DEFAULT_MS = 6000;
/** A paused toast always keeps long enough to be read after the pointer leaves. */
export const TOAST_MIN_REMAINING_MS = 800;

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface Toast {
  id: number;
  text: string;
  /** Part of `text` to emphasise; only kept when the text contains it. */
  name?: string;
  action?: ToastAction;
  tone?: 'error';
}

export interface ToastOptions {
  name?: string;
  action?: ToastAction;
  tone?: 'error';
  ms?: number;
}

interface Timing {
  remaining: number;
  startedAt: number;
  timer: ReturnType<typeof setTimeout> | null;
}

/** Messages that have no place of their own, newest last. */
export class ToastStack {
  private readonly list = signal<readonly Toast[]>([]);
  private readonly timings = new Map<number, Timing>();
  private counter = 0;

  constructor(private readonly now: () => number = () => Date.now()) {}

  get toasts(): ReadonlySignal<readonly Toast[]> {
    return this.list;
  }

  show(text: string, options: ToastOptions = {}): number {
    const id = ++this.counter;
    const toast: Toast = { id, text };
    if (options.name && text.includes(options.name)) toast.name = options.name;
    if (options.action) toast.action = options.action;
    if (options.tone) toast.tone = options.tone;
    const kept = [...this.list.peek(), toast];
    for (const dropped of kept.splice(0, Math.max(0, kept.length - TOAST_LIMIT))) this.forget(dropped.id);
    this.list.value = kept;
    const ms = options.ms !== undefined && options.ms >= 0 ? options.ms : TOAST_DEFAULT_MS;
    this.timings.set(id, { remaining: ms, startedAt: this.now(), timer: null });
    this.arm(id);
    return id;
  }

  dismiss(id: number): void {
    if (!this.timings.has(id)) return;
    this.forget(id);
    this.list.value = this.list.peek().filter((toast) => toast.id !== id);
  }

  pause(id: number): void {
    const timing = this.timings.get(id);
    if (!timing || timing.timer === null) return;
    clearTimeout(timing.timer);
    timing.timer = null;
    const left = timing.remaining - (this.now() - timing.startedAt);
    timing.remaining = Math.max(TOAST_MIN_REMAINING_MS, left);
  }

  resume(id: number): void {
    const timing = this.timings.get(id);
    if (!timing || timing.timer !== null) return;
    timing.startedAt = this.now();
    this.arm(id);
  }

  /** Runs the toast's action and then removes the toast. */
  runAction(id: number): void {
    const toast = this.list.peek().find((candidate) => candidate.id === id);
    if (!toast?.action) return;
    try {
      toast.action.run();
    } finally {
      this.dismiss(id);
    }
  }

  clear(): void {
    for (const id of [...this.timings.keys()]) this.forget(id);
    this.list.value = [];
  }

  private arm(id: number): void {
    const timing = this.timings.get(id);
    if (!timing) return;
    timing.timer = setTimeout(() => this.dismiss(id), timing.remaining);
  }

  private forget(id: number): void {
    const timing = this.timings.get(id);
    if (timing?.timer != null) clearTimeout(timing.timer);
    this.timings.delete(id);
  }
}

/** The toast stack of this window. */
export const toasts = new ToastStack();
