// A few workers of one kind, started when first needed and kept for the next
// job; a job that finds every one busy waits for the first to come back.

export class WorkerPool {
  private readonly idle: Worker[] = [];
  private readonly waiting: ((worker: Worker) => void)[] = [];
  private started = 0;
  private disposed = false;

  constructor(
    private readonly size: number,
    private readonly create: () => Worker,
  ) {}

  /** Whether a job given now would start at once. */
  get free(): boolean {
    return this.idle.length > 0 || this.started < this.size;
  }

  acquire(): Promise<Worker> {
    const worker = this.idle.pop() ?? (this.started < this.size ? this.start() : undefined);
    return worker ? Promise.resolve(worker) : new Promise((resolve) => this.waiting.push(resolve));
  }

  /** A worker back from its job; one that failed or hung is ended and a new one takes its place. */
  release(worker: Worker, healthy: boolean): void {
    if (!healthy || this.disposed) {
      worker.terminate();
      this.started -= 1;
    }
    if (this.disposed) return;
    const next = this.waiting.shift();
    if (next) next(healthy ? worker : this.start());
    else if (healthy) this.idle.push(worker);
  }

  /** Ends the idle workers; busy ones end as they come back. */
  dispose(): void {
    this.disposed = true;
    for (const worker of this.idle.splice(0)) worker.terminate();
  }

  private start(): Worker {
    this.started += 1;
    return this.create();
  }
}
