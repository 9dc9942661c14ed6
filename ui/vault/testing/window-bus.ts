// An in-memory stand-in for broadcast channels and the page clock, so the
// window session and the handshake can be driven message by message in unit
// tests. Delivery is asynchronous, as between real windows; structured clone
// is applied, so what a real channel cannot carry fails here too.
import type { WindowChannel, WindowDeps } from '../window-session';

interface Member {
  channel: WindowChannel & { closed: boolean };
}

export class WindowBus {
  time = 1_000_000;
  private readonly rooms = new Map<string, Set<Member>>();
  private readonly timers = new Map<number, { at: number; fn: () => void; every?: number }>();
  private nextTimer = 1;
  private ids = 0;
  /** Every message posted, with the channel name: what a test can assert on. */
  readonly log: { channel: string; message: Record<string, unknown> }[] = [];

  deps(): WindowDeps {
    return {
      channel: (name) => this.join(name),
      now: () => this.time,
      setInterval: (fn, ms) => this.timer(fn, ms, ms),
      clearInterval: (id) => this.timers.delete(id as number),
      setTimeout: (fn, ms) => this.timer(fn, ms),
      clearTimeout: (id) => this.timers.delete(id as number),
      randomId: () => this.id(),
    };
  }

  /** A fresh, valid UUID in a predictable sequence. */
  id(): string {
    this.ids += 1;
    return `00000000-0000-4000-8000-${this.ids.toString(16).padStart(12, '0')}`;
  }

  join(name: string): WindowChannel & { closed: boolean } {
    const room = this.rooms.get(name) ?? new Set<Member>();
    this.rooms.set(name, room);
    const member: Member = {
      channel: {
        closed: false,
        onmessage: null,
        postMessage: (message: unknown) => {
          if (member.channel.closed) throw new DOMException('Channel closed', 'InvalidStateError');
          const copy = structuredClone(message);
          this.log.push({ channel: name, message: copy as Record<string, unknown> });
          for (const other of room) {
            if (other === member) continue;
            queueMicrotask(() => {
              if (!other.channel.closed)
                other.channel.onmessage?.({ data: structuredClone(copy) } as MessageEvent);
            });
          }
        },
        close: () => {
          member.channel.closed = true;
          room.delete(member);
        },
      },
    };
    room.add(member);
    return member.channel;
  }

  /** Posts as an outsider on a channel (a page of the origin that is not a member). */
  post(name: string, message: unknown): void {
    const outsider = this.join(name);
    outsider.postMessage(message);
    outsider.close();
  }

  /** Types of the messages posted on a channel, in order. */
  types(name: string): string[] {
    return this.log.filter((entry) => entry.channel === name).map((entry) => String(entry.message.type));
  }

  listeners(name: string): number {
    return this.rooms.get(name)?.size ?? 0;
  }

  private timer(fn: () => void, ms: number, every?: number): number {
    const id = this.nextTimer++;
    this.timers.set(id, { at: this.time + ms, fn, ...(every ? { every } : {}) });
    return id;
  }

  /** Moves the clock on, running due timers in order, and lets messages settle. */
  async advance(ms: number): Promise<void> {
    const end = this.time + ms;
    for (;;) {
      await settle();
      let due: [number, { at: number; fn: () => void; every?: number }] | undefined;
      for (const entry of this.timers)
        if (entry[1].at <= end && (!due || entry[1].at < due[1].at)) due = entry;
      if (!due) break;
      const [id, timer] = due;
      this.time = Math.max(this.time, timer.at);
      if (timer.every) timer.at += timer.every;
      else this.timers.delete(id);
      timer.fn();
    }
    this.time = end;
    await settle();
  }
}

/** Lets queued messages and the promise work they start run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i += 1) await new Promise<void>((resolve) => setTimeout(resolve, 0));
}
