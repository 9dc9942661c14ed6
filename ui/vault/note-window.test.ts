import { describe, expect, it, vi } from 'vitest';
import {
  CONNECT_LIMIT_MS,
  NOTE_WINDOW_MESSAGES,
  OPEN_LIMIT_MS,
  connectToOpener,
  openNoteWindow,
  type OpenerDeps,
} from './note-window';
import { WindowBus, settle } from './testing/window-bus';
import { handshakeChannel, type Bootstrap } from './window-protocol';

async function bootstrap(bus: WindowBus): Promise<Bootstrap> {
  const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, [
    'encrypt',
    'decrypt',
  ]);
  return { cohort: bus.id(), key, salt: 'AAAAAAAAAAAAAAAAAAAAAA==', note: 'note:book', members: [bus.id()] };
}

/**
 * The opener's page: `open` stands for whatever makes the new window (the
 * host's command or the browser's popup) and receives the token.
 */
function opener(
  bus: WindowBus,
  open: (token: string) => void,
  overrides: Partial<OpenerDeps> = {},
): OpenerDeps {
  return {
    ...bus.deps(),
    hasLocks: () => true,
    host: () => ({
      invoke: async (command: string, args: Record<string, unknown>) => {
        expect(command).toBe('kavra_new_window');
        open(String(args.token));
        return 'note-1';
      },
    }),
    openPopup: () => null,
    pagePath: () => '/index.html',
    ...overrides,
  };
}

describe('opening a window on the unlocked vault', () => {
  it('hands the new window the bootstrap and resolves with its client id once it is ready', async () => {
    const bus = new WindowBus();
    const given = await bootstrap(bus);
    let received: Bootstrap | null = null;
    const newWindow = async (token: string) => {
      const connection = await connectToOpener(token, bus.deps());
      received = connection.bootstrap;
      connection.ready('abcdef00-0000-4000-8000-00000000beef');
      connection.close();
    };
    const client = await openNoteWindow(
      given,
      opener(bus, (token) => void newWindow(token)),
    );
    expect(client).toBe('abcdef00-0000-4000-8000-00000000beef');
    expect(received).toEqual(given);
    // The handshake's channel is closed on both sides.
    const token = String(
      bus.log.find((entry) => entry.message.type === 'hello')?.channel.split('-window-')[1],
    );
    expect(bus.listeners(handshakeChannel(token))).toBe(0);
  });

  it('welcomes only the first hello', async () => {
    const bus = new WindowBus();
    const given = await bootstrap(bus);
    let token = '';
    const opening = openNoteWindow(
      given,
      opener(bus, (t) => (token = t)),
    );
    await settle();
    bus.post(handshakeChannel(token), { type: 'hello' });
    bus.post(handshakeChannel(token), { type: 'hello' });
    await settle();
    expect(bus.types(handshakeChannel(token)).filter((type) => type === 'welcome')).toHaveLength(1);
    bus.post(handshakeChannel(token), { type: 'ready', client: 'not a client' });
    bus.post(handshakeChannel(token), { type: 'ready', client: 'abcdef00-0000-4000-8000-00000000beef' });
    await expect(opening).resolves.toBe('abcdef00-0000-4000-8000-00000000beef');
  });

  it.each([
    ['without Web Locks', { hasLocks: () => false }, NOTE_WINDOW_MESSAGES.noLocks],
    [
      'when the host refuses',
      {
        host: () => ({ invoke: async () => Promise.reject('Up to eight note windows can be open at once') }),
      },
      'Up to eight note windows can be open at once',
    ],
    ['when a popup blocker refuses', { host: () => undefined }, NOTE_WINDOW_MESSAGES.blocked],
  ])('fails %s', async (_, overrides, message) => {
    const bus = new WindowBus();
    await expect(
      openNoteWindow(
        await bootstrap(bus),
        opener(bus, () => undefined, overrides),
      ),
    ).rejects.toThrow(message);
  });

  it('opens a popup on the same page with only the token in a browser tab, and cuts its opener link', async () => {
    const bus = new WindowBus();
    const popup = { opener: {} as unknown } as Window;
    const openPopup = vi.fn(() => popup);
    const opening = openNoteWindow(
      await bootstrap(bus),
      opener(bus, () => undefined, { host: () => undefined, openPopup }),
    );
    await settle();
    const [url, name, features] = openPopup.mock.calls[0] as unknown as [string, string, string];
    const token = url.split('=')[1] ?? '';
    expect(url).toBe(`/index.html?kavra-window=${token}`);
    expect(name).toBe(`kavra-${token}`);
    expect(features).toBe('popup,width=1000,height=760');
    expect(popup.opener).toBeNull();
    bus.post(handshakeChannel(token), { type: 'ready', client: 'abcdef00-0000-4000-8000-00000000beef' });
    await opening;
  });

  it('gives up after fifteen seconds when the new window never answers', async () => {
    const bus = new WindowBus();
    const opening = openNoteWindow(
      await bootstrap(bus),
      opener(bus, () => undefined),
    );
    const outcome = opening.catch((error: Error) => error.message);
    await bus.advance(OPEN_LIMIT_MS - 1);
    expect(await Promise.race([outcome, 'waiting'])).toBe('waiting');
    await bus.advance(1);
    expect(await outcome).toBe(NOTE_WINDOW_MESSAGES.timedOut);
  });

  it('tells the new window when the key cannot be posted, and hands nothing over in another form', async () => {
    const bus = new WindowBus();
    const deps = opener(
      bus,
      (token) => void connectToOpener(token, bus.deps()).catch((e: Error) => (seen = e.message)),
    );
    let seen = '';
    const channel = deps.channel;
    deps.channel = (name) => {
      const real = channel(name);
      return {
        set onmessage(fn) {
          real.onmessage = fn;
        },
        get onmessage() {
          return real.onmessage;
        },
        postMessage(message: unknown) {
          if ((message as { type: string }).type === 'welcome')
            throw new DOMException('no', 'DataCloneError');
          real.postMessage(message);
        },
        close: () => real.close(),
      };
    };
    await expect(openNoteWindow(await bootstrap(bus), deps)).rejects.toThrow(NOTE_WINDOW_MESSAGES.cannotOpen);
    await settle();
    expect(seen).toBe(NOTE_WINDOW_MESSAGES.cannotShare);
  });
  it('asks for the window in the same task as the click, and welcomes it only once the bootstrap is there', async () => {
    const bus = new WindowBus();
    const given = await bootstrap(bus);
    let release!: (value: Bootstrap) => void;
    const later = new Promise<Bootstrap>((resolve) => (release = resolve));
    const popup = { opener: null, close: vi.fn() } as unknown as Window;
    const openPopup = vi.fn(() => popup);
    const opening = openNoteWindow(
      later,
      opener(bus, () => undefined, { host: () => undefined, openPopup }),
    );
    expect(openPopup).toHaveBeenCalledTimes(1);
    const token = (openPopup.mock.calls[0] as unknown as [string])[0].split('=')[1] ?? '';
    const connecting = connectToOpener(token, bus.deps());
    await settle();
    expect(bus.types(handshakeChannel(token))).toEqual(['hello']);
    release(given);
    const connection = await connecting;
    expect(connection.bootstrap).toEqual(given);
    connection.ready('abcdef00-0000-4000-8000-00000000beef');
    await expect(opening).resolves.toBe('abcdef00-0000-4000-8000-00000000beef');
  });

  it('a bootstrap that fails is told to the new window, and the popup closes again', async () => {
    const bus = new WindowBus();
    const popup = { opener: null, close: vi.fn() } as unknown as Window;
    let fail!: (error: Error) => void;
    const later = new Promise<Bootstrap>((_, reject) => (fail = reject));
    let token = '';
    const openPopup = vi.fn((url: string) => ((token = url.split('=')[1] ?? ''), popup));
    const opening = openNoteWindow(
      later,
      opener(bus, () => undefined, { host: () => undefined, openPopup }),
    );
    const connecting = connectToOpener(token, bus.deps()).catch((error: Error) => error.message);
    await settle();
    fail(new Error('Unlock the vault before opening a note window'));
    await expect(opening).rejects.toThrow('Unlock the vault before opening a note window');
    expect(await connecting).toBe('Unlock the vault before opening a note window');
    expect(popup.close).toHaveBeenCalled();
  });
});

describe('the new window', () => {
  it('refuses a token that is not a UUID', async () => {
    await expect(connectToOpener('-'.repeat(36), new WindowBus().deps())).rejects.toThrow(
      NOTE_WINDOW_MESSAGES.invalid,
    );
  });

  it('ignores a welcome with an extractable key and gives up after twelve seconds', async () => {
    const bus = new WindowBus();
    const token = bus.id();
    const connecting = connectToOpener(token, bus.deps()).catch((error: Error) => error.message);
    await settle();
    const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, true, [
      'encrypt',
      'decrypt',
    ]);
    bus.post(handshakeChannel(token), {
      type: 'welcome',
      bootstrap: { cohort: bus.id(), key, salt: 'x', note: null, members: [] },
    });
    await bus.advance(CONNECT_LIMIT_MS - 1);
    expect(await Promise.race([connecting, 'waiting'])).toBe('waiting');
    await bus.advance(1);
    expect(await connecting).toBe(NOTE_WINDOW_MESSAGES.noOpener);
    expect(bus.listeners(handshakeChannel(token))).toBe(0);
  });
});
