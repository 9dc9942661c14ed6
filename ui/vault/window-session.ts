// A window session: the windows that share one unlocked vault. They announce
// themselves, keep each other informed of their writes, and coordinate the
// whole-vault steps (lock, protection change, restore) so that every window
// has saved its work before the vault is replaced or locked.
import { isWindowId, readSessionMessage, sessionChannel, type SessionMessage } from './window-protocol';

export const WINDOW_SESSION_MESSAGES = {
  invalid: 'Invalid window session',
  refused: 'Another window could not save its draft',
  silent: 'A note window did not respond. Return to your draft and try again.',
  closed: 'Window session closed',
  aborted: 'Another window could not save. Return to your draft.',
} as const;

export const HEARTBEAT_MS = 1000;
/** A peer not heard from for this long is no longer waited for. */
export const PEER_SILENT_MS = 6000;
/** How long the other windows have to save before a whole-vault step. */
export const PREPARE_LIMIT_MS = 10_000;

/** The part of a broadcast channel a session uses. */
export interface WindowChannel {
  onmessage: ((event: MessageEvent) => void) | null;
  postMessage(message: unknown): void;
  close(): void;
}

/** The page around a window session; tests hand in their own channels and clock. */
export interface WindowDeps {
  channel(name: string): WindowChannel;
  now(): number;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
  randomId(): string;
}

export function pageWindowDeps(): WindowDeps {
  return {
    channel: (name) => new BroadcastChannel(name),
    now: () => Date.now(),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (id) => clearInterval(id as number),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (id) => clearTimeout(id as number),
    randomId: () => crypto.randomUUID(),
  };
}

/** What this window does when the others ask. */
export interface WindowSessionCallbacks {
  /** Another window wrote: pick the stored vault up. */
  refresh(): Promise<void>;
  /** Another window is about to lock or replace the vault: cover the workspace and save. */
  prepare(): Promise<void>;
  /** Another window locked or replaced the vault: lock without saving again. */
  locked(): void;
  /** Another window's whole-vault step failed: show why on the curtain. */
  aborted(error: string): void;
}

interface PendingFlush {
  remaining: Set<string>;
  resolve(): void;
  reject(error: Error): void;
  timer: unknown;
}

export class WindowSession {
  readonly client: string;
  private readonly channel: WindowChannel;
  private readonly peers = new Map<string, number>();
  private readonly pending = new Map<string, PendingFlush>();
  private readonly heartbeat: unknown;
  private closed = false;
  /** This window's own preparation for another window's request, while it runs. */
  private preparing: Promise<void> | null = null;
  /**
   * The window whose whole-vault step this one has prepared for and whose
   * "lock" or "abort" it now waits for under its curtain.
   */
  private preparedFor: string | null = null;

  constructor(
    readonly id: string,
    private readonly callbacks: WindowSessionCallbacks,
    private readonly deps: WindowDeps = pageWindowDeps(),
  ) {
    if (!isWindowId(id)) throw new Error(WINDOW_SESSION_MESSAGES.invalid);
    this.client = deps.randomId();
    this.channel = deps.channel(sessionChannel(id));
    this.channel.onmessage = (event) => this.receive(event.data);
    this.send({ type: 'hello' });
    this.heartbeat = deps.setInterval(() => this.beat(), HEARTBEAT_MS);
  }

  private beat(): void {
    this.send({ type: 'heartbeat' });
    // A window that asked this one to prepare and then fell silent will never
    // say "lock" or "abort": the curtain is not left up for good.
    const waitingFor = this.preparedFor;
    if (waitingFor && !this.livePeers().includes(waitingFor)) this.releaseCurtain();
  }

  private releaseCurtain(): void {
    this.preparedFor = null;
    this.callbacks.aborted(WINDOW_SESSION_MESSAGES.aborted);
  }

  /** This window's client id followed by every peer it knows. */
  members(): string[] {
    return [this.client, ...this.peers.keys()];
  }

  /** Peers heard from within the last few seconds. */
  livePeers(): string[] {
    const now = this.deps.now();
    return [...this.peers].filter(([, heard]) => now - heard < PEER_SILENT_MS).map(([id]) => id);
  }

  /** Counts a window this one has just handed the vault to as heard now. */
  expectPeer(client: string): void {
    if (isWindowId(client) && client !== this.client) this.peers.set(client, this.deps.now());
  }

  changed(): void {
    this.send({ type: 'changed' });
  }

  lock(): void {
    this.send({ type: 'lock' });
  }

  abort(error: string): void {
    this.send({ type: 'abort', error });
  }

  /**
   * Asks every live peer to save and cover its workspace; resolves once all
   * of them have, fails on the first refusal or when one stays silent.
   */
  flushPeers(): Promise<void> {
    if (this.closed) return Promise.reject(new Error(WINDOW_SESSION_MESSAGES.closed));
    const live = this.livePeers();
    if (live.length === 0) return Promise.resolve();
    const request = this.deps.randomId();
    return new Promise<void>((resolve, reject) => {
      const finish = (error?: Error) => {
        const entry = this.pending.get(request);
        if (!entry) return;
        this.deps.clearTimeout(entry.timer);
        this.pending.delete(request);
        if (error) reject(error);
        else resolve();
      };
      this.pending.set(request, {
        remaining: new Set(live),
        resolve: () => finish(),
        reject: (error) => finish(error),
        timer: this.deps.setTimeout(
          () => finish(new Error(WINDOW_SESSION_MESSAGES.silent)),
          PREPARE_LIMIT_MS,
        ),
      });
      this.send({ type: 'prepare', request });
    });
  }

  /** Leaves the session: once only, and nothing is sent afterwards. */
  dispose(): void {
    if (this.closed) return;
    this.send({ type: 'bye' });
    this.closed = true;
    this.deps.clearInterval(this.heartbeat);
    for (const entry of [...this.pending.values()]) entry.reject(new Error(WINDOW_SESSION_MESSAGES.closed));
    this.channel.onmessage = null;
    this.channel.close();
  }

  get isClosed(): boolean {
    return this.closed;
  }

  private send(message: { type: string } & Record<string, unknown>): void {
    if (this.closed) return;
    try {
      this.channel.postMessage({ ...message, client: this.client });
    } catch {
      // A closed channel during page teardown; the others stop hearing this
      // window and stop counting it as live.
    }
  }

  private receive(data: unknown): void {
    if (this.closed) return;
    const message = readSessionMessage(data, this.client);
    if (!message) return;
    this.peers.set(message.client, this.deps.now());
    this.act(message);
  }

  private act(message: SessionMessage): void {
    switch (message.type) {
      case 'hello':
        this.send({ type: 'heartbeat' });
        return;
      case 'bye':
        this.peers.delete(message.client);
        if (this.preparedFor === message.client) this.releaseCurtain();
        // A window that left has saved as it closed; it is not waited for.
        for (const [request, entry] of this.pending) {
          if (entry.remaining.delete(message.client) && entry.remaining.size === 0) {
            this.pending.get(request)?.resolve();
          }
        }
        return;
      case 'changed':
        this.callbacks.refresh().catch(() => undefined);
        return;
      case 'prepare':
        if (message.request) this.prepareFor(message.request, message.client);
        return;
      case 'prepared': {
        const entry = message.request ? this.pending.get(message.request) : undefined;
        // Only an answer from a window that was asked counts.
        if (entry?.remaining.delete(message.client) && entry.remaining.size === 0) entry.resolve();
        return;
      }
      case 'refused': {
        const entry = message.request ? this.pending.get(message.request) : undefined;
        if (entry?.remaining.has(message.client)) {
          entry.reject(new Error(message.error || WINDOW_SESSION_MESSAGES.refused));
        }
        return;
      }
      case 'lock':
        this.preparedFor = null;
        void (this.preparing ?? Promise.resolve()).then(
          () => this.callbacks.locked(),
          () => this.callbacks.locked(),
        );
        return;
      case 'abort':
        if (this.preparedFor === message.client) this.preparedFor = null;
        this.callbacks.aborted(message.error || WINDOW_SESSION_MESSAGES.aborted);
        return;
      default:
        return;
    }
  }

  private prepareFor(request: string, asker: string): void {
    const run = (async () => this.callbacks.prepare())();
    this.preparing = run;
    run.then(
      () => {
        this.preparedFor = asker;
        this.send({ type: 'prepared', request });
      },
      (error: unknown) =>
        this.send({
          type: 'refused',
          request,
          error: error instanceof Error ? error.message : String(error ?? ''),
        }),
    );
    const forget = () => {
      if (this.preparing === run) this.preparing = null;
    };
    run.then(forget, forget);
  }
}
