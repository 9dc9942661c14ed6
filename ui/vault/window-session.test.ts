import { describe, expect, it, vi } from 'vitest';
import { WindowBus, settle } from './testing/window-bus';
import { readBootstrap, readHandshake, readSessionMessage, sessionChannel } from './window-protocol';
import {
  PEER_SILENT_MS,
  WINDOW_SESSION_MESSAGES,
  WindowSession,
  type WindowSessionCallbacks,
} from './window-session';

const OWN = '11111111-1111-4111-8111-111111111111';
const PEER = 'abcdef22-2222-4222-8222-22222222cafe';
const REQUEST = '33333333-3333-4333-8333-333333333333';

describe('session messages are checked before anything acts on them', () => {
  it.each([
    ['not an object', 'hello', null],
    ['no sender', { type: 'hello' }, null],
    ['own sender', { type: 'changed', client: OWN }, null],
    ['upper-case sender', { type: 'hello', client: PEER.toUpperCase() }, null],
    ['sender without hyphens', { type: 'hello', client: PEER.replaceAll('-', '') }, null],
    ['unknown type', { type: 'shutdown', client: PEER }, null],
    ['heartbeat', { type: 'heartbeat', client: PEER, extra: 1 }, { type: 'heartbeat', client: PEER }],
    [
      'prepare',
      { type: 'prepare', client: PEER, request: REQUEST },
      { type: 'prepare', client: PEER, request: REQUEST },
    ],
    [
      'prepare, bad request',
      { type: 'prepare', client: PEER, request: 'x' },
      { type: 'prepare', client: PEER, request: null },
    ],
    [
      'refused without text',
      { type: 'refused', client: PEER, request: REQUEST, error: 7 },
      { type: 'refused', client: PEER, request: REQUEST, error: '' },
    ],
    ['abort', { type: 'abort', client: PEER, error: 'why' }, { type: 'abort', client: PEER, error: 'why' }],
  ])('%s', (_, data, expected) => {
    expect(readSessionMessage(data, OWN)).toEqual(expected);
  });
});

describe('handshake messages', () => {
  async function key(extractable: boolean, name: 'AES-GCM' | 'AES-CBC' = 'AES-GCM') {
    return crypto.subtle.generateKey({ name, length: 256 }, extractable, ['encrypt', 'decrypt']);
  }

  it('accepts a welcome only with a valid cohort and a non-extractable AES-GCM key', async () => {
    const good = {
      cohort: OWN,
      key: await key(false),
      salt: 'c2FsdA==',
      note: 'note:1',
      members: [PEER, 'bad'],
    };
    expect(readBootstrap(good)).toEqual({ ...good, members: [PEER] });
    expect(readHandshake({ type: 'welcome', bootstrap: good })?.type).toBe('welcome');
    for (const bad of [
      { ...good, key: await key(true) },
      { ...good, key: await key(false, 'AES-CBC') },
      { ...good, key: 'raw key bytes' },
      { ...good, cohort: 'not-a-uuid' },
      { ...good, salt: '' },
    ]) {
      expect(readHandshake({ type: 'welcome', bootstrap: bad })).toBeNull();
    }
    expect(readHandshake({ type: 'ready', client: 'nope' })).toBeNull();
    expect(readHandshake({ type: 'ready', client: PEER })).toEqual({ type: 'ready', client: PEER });
  });
});

function callbacks(overrides: Partial<WindowSessionCallbacks> = {}): WindowSessionCallbacks {
  return {
    refresh: vi.fn(async () => undefined),
    prepare: vi.fn(async () => undefined),
    locked: vi.fn(),
    aborted: vi.fn(),
    ...overrides,
  };
}

function pair(bus: WindowBus, a = callbacks(), b = callbacks()) {
  const id = bus.id();
  const first = new WindowSession(id, a, bus.deps());
  let channel: ReturnType<WindowBus['join']> | null = null;
  const second = new WindowSession(id, b, {
    ...bus.deps(),
    channel: (name) => (channel = bus.join(name)),
  });
  /** The second window dies without a word: nothing it sends arrives any more. */
  const kill = () => channel?.close();
  return { id, first, second, a, b, kill };
}

describe('window session', () => {
  it('refuses an invalid session id', () => {
    expect(() => new WindowSession('ABC', callbacks(), new WindowBus().deps())).toThrow(
      WINDOW_SESSION_MESSAGES.invalid,
    );
  });

  it('members learn of each other through hello and heartbeats, and forget a window that said bye', async () => {
    const bus = new WindowBus();
    const { first, second, id } = pair(bus);
    await settle();
    expect(first.members()).toEqual([first.client, second.client]);
    expect(second.members()).toEqual([second.client, first.client]);
    await bus.advance(3000);
    expect(bus.types(sessionChannel(id)).filter((t) => t === 'heartbeat').length).toBeGreaterThanOrEqual(6);
    second.dispose();
    second.dispose();
    await settle();
    expect(first.members()).toEqual([first.client]);
    expect(bus.types(sessionChannel(id)).filter((t) => t === 'bye')).toHaveLength(1);
    expect(bus.listeners(sessionChannel(id))).toBe(1);
  });

  it('"changed" makes the others refresh, and a failed refresh is not the sender\'s business', async () => {
    const bus = new WindowBus();
    const { first, b } = pair(
      bus,
      callbacks(),
      callbacks({ refresh: vi.fn(async () => Promise.reject(new Error('x'))) }),
    );
    await settle();
    first.changed();
    await settle();
    expect(b.refresh).toHaveBeenCalledTimes(1);
  });

  it('flushPeers waits until every asked window has saved', async () => {
    const bus = new WindowBus();
    let release!: () => void;
    const b = callbacks({ prepare: vi.fn(() => new Promise<void>((resolve) => (release = resolve))) });
    const { first } = pair(bus, callbacks(), b);
    await settle();
    let done = false;
    const flushing = first.flushPeers().then(() => (done = true));
    await settle();
    expect(b.prepare).toHaveBeenCalledTimes(1);
    expect(done).toBe(false);
    release();
    await flushing;
    expect(done).toBe(true);
  });

  it('a refusal fails the request with its reason; an empty one with the standard sentence', async () => {
    const bus = new WindowBus();
    const { first } = pair(
      bus,
      callbacks(),
      callbacks({ prepare: vi.fn(async () => Promise.reject(new Error('Disk full'))) }),
    );
    await settle();
    await expect(first.flushPeers()).rejects.toThrow('Disk full');
    const again = pair(
      bus,
      callbacks(),
      callbacks({ prepare: vi.fn(async () => Promise.reject(new Error(''))) }),
    );
    await settle();
    await expect(again.first.flushPeers()).rejects.toThrow(WINDOW_SESSION_MESSAGES.refused);
  });

  it('ignores a "prepared" from a window that was not asked', async () => {
    const bus = new WindowBus();
    const { id, first, second } = pair(
      bus,
      callbacks(),
      callbacks({ prepare: () => new Promise(() => undefined) }),
    );
    await settle();
    const outsider = '44444444-4444-4444-8444-444444444444';
    let done = false;
    void first.flushPeers().then(
      () => (done = true),
      () => (done = true),
    );
    await settle();
    const prepare = bus.log.find((entry) => entry.message.type === 'prepare');
    const request = prepare?.message.request;
    bus.post(sessionChannel(id), { type: 'prepared', client: outsider, request });
    bus.post(sessionChannel(id), { type: 'prepared', client: second.client, request: 'not-a-request' });
    await settle();
    expect(done).toBe(false);
    bus.post(sessionChannel(id), { type: 'prepared', client: second.client, request });
    await settle();
    expect(done).toBe(true);
  });

  it('a silent peer fails the request after ten seconds, and one not heard for six seconds is not asked', async () => {
    const bus = new WindowBus();
    const { first, kill } = pair(
      bus,
      callbacks(),
      callbacks({ prepare: () => new Promise(() => undefined) }),
    );
    await settle();
    const failing = first.flushPeers();
    const outcome = failing.then(
      () => 'saved',
      (error: Error) => error.message,
    );
    await bus.advance(9_000);
    expect(await Promise.race([outcome, Promise.resolve('waiting')])).toBe('waiting');
    await bus.advance(1_000);
    expect(await outcome).toBe(WINDOW_SESSION_MESSAGES.silent);

    kill();
    await bus.advance(PEER_SILENT_MS);
    const before = bus.log.length;
    await expect(first.flushPeers()).resolves.toBeUndefined();
    expect(bus.log.slice(before).map((entry) => entry.message.type)).not.toContain('prepare');
  });

  it('a peer that leaves while asked is not waited for', async () => {
    const bus = new WindowBus();
    const { first, second } = pair(
      bus,
      callbacks(),
      callbacks({ prepare: () => new Promise(() => undefined) }),
    );
    await settle();
    const flushing = first.flushPeers();
    await settle();
    second.dispose();
    await expect(flushing).resolves.toBeUndefined();
  });

  it('"lock" waits for this window\'s own preparation to finish; "abort" passes its reason on', async () => {
    const bus = new WindowBus();
    let release!: () => void;
    const b = callbacks({ prepare: vi.fn(() => new Promise<void>((resolve) => (release = resolve))) });
    const { first } = pair(bus, callbacks(), b);
    await settle();
    void first.flushPeers();
    await settle();
    first.lock();
    await settle();
    expect(b.locked).not.toHaveBeenCalled();
    release();
    await settle();
    expect(b.locked).toHaveBeenCalledTimes(1);
    first.abort('');
    first.abort('Import could not complete. Return to your draft.');
    await settle();
    expect(b.aborted).toHaveBeenNthCalledWith(1, WINDOW_SESSION_MESSAGES.aborted);
    expect(b.aborted).toHaveBeenNthCalledWith(2, 'Import could not complete. Return to your draft.');
  });

  it('dispose fails pending requests and sends nothing afterwards', async () => {
    const bus = new WindowBus();
    const { id, first } = pair(bus, callbacks(), callbacks({ prepare: () => new Promise(() => undefined) }));
    await settle();
    const flushing = first.flushPeers();
    await settle();
    first.dispose();
    await expect(flushing).rejects.toThrow(WINDOW_SESSION_MESSAGES.closed);
    const count = bus.log.length;
    first.changed();
    first.lock();
    await bus.advance(5000);
    expect(bus.log.slice(count).filter((entry) => entry.message.client === first.client)).toEqual([]);
    expect(bus.types(sessionChannel(id))).toContain('bye');
  });

  it('a window that asked this one to prepare and then left or fell silent does not leave its curtain up', async () => {
    const bus = new WindowBus();
    const left = pair(bus);
    await settle();
    await left.first.flushPeers();
    left.first.dispose();
    await settle();
    expect(left.b.aborted).toHaveBeenCalledWith(WINDOW_SESSION_MESSAGES.aborted);

    const bus2 = new WindowBus();
    const asker = callbacks();
    const id = bus2.id();
    let askerChannel: ReturnType<WindowBus['join']> | null = null;
    const first = new WindowSession(id, asker, {
      ...bus2.deps(),
      channel: (name) => (askerChannel = bus2.join(name)),
    });
    const waiting = callbacks();
    new WindowSession(id, waiting, bus2.deps());
    await settle();
    await first.flushPeers();
    askerChannel!.close();
    await bus2.advance(PEER_SILENT_MS - 1000);
    expect(waiting.aborted).not.toHaveBeenCalled();
    await bus2.advance(2000);
    expect(waiting.aborted).toHaveBeenCalledWith(WINDOW_SESSION_MESSAGES.aborted);
  });
});
