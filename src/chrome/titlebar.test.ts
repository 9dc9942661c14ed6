import { readFileSync } from 'node:fs';
import jsdom from 'jsdom';
import { afterEach, describe, expect, it, vi } from 'vitest';

// The script is plain text the host injects into a page, so it is tested the
// same way: evaluated inside a jsdom window at a chosen address.
const { JSDOM, requestInterceptor } = jsdom;
const script = readFileSync(new URL('./titlebar.js', import.meta.url), 'utf8');
const APP_URL = 'http://kavra.localhost/index.html';
const UNAVAILABLE = 'Window control unavailable. Use the desktop window menu.';
const EDGES = ['north', 'south', 'east', 'west', 'north-east', 'north-west', 'south-east', 'south-west'];

interface Controller {
  setNavigation(state: { canBack: boolean; canForward: boolean; back: unknown; forward: unknown }): void;
  dispose(): void;
}
type Invoke = (action: string) => unknown;
type ChromeWindow = Window &
  typeof globalThis & {
    mountKavraTitlebar(options: { appName: string; invoke: Invoke }): Controller | undefined;
    kavraBootTitlebar(appName: string): void;
    __KAVRA_TITLEBAR__?: Controller;
    __KAVRA_HOST__?: { invoke(command: string, args: unknown): Promise<unknown> };
  };

function load(url = APP_URL): ChromeWindow {
  const dom = new JSDOM('<!doctype html><html><head></head><body><main id="app"></main></body></html>', {
    url,
    runScripts: 'outside-only',
  });
  const win = dom.window as unknown as ChromeWindow;
  // Route the page's timers through Node's, so fake timers reach them.
  win.setTimeout = ((fn: () => void, ms?: number) => setTimeout(fn, ms)) as typeof win.setTimeout;
  win.clearTimeout = ((id?: number) => clearTimeout(id)) as typeof win.clearTimeout;
  win.eval(script);
  return win;
}

// Lets the promise chains behind window actions run to the end.
const settle = () => new Promise<void>((resolve) => setImmediate(resolve));

function host(results: unknown[] = []) {
  const queue = [...results];
  return vi.fn(async (_action: string) => (queue.length > 0 ? queue.shift() : { maximized: false }));
}

function mount(win: ChromeWindow, invoke: Invoke = host()) {
  return win.mountKavraTitlebar({ appName: 'Quib Read', invoke });
}

function parts(win: ChromeWindow) {
  const q = (selector: string) => win.document.querySelector<HTMLElement>(selector);
  const label = (text: string) => q(`button[aria-label="${text}"]`) as HTMLButtonElement | null;
  return {
    header: q('[data-kavra-titlebar]'),
    drag: q('[data-kavra-drag]')!,
    status: q('.kavra-window-status')!,
    back: label('Back')!,
    forward: label('Forward')!,
    maximize: q('.kavra-window-controls button:nth-child(2)') as HTMLButtonElement,
    close: label('Close window')!,
    handle: (edge: string) => q(`.kavra-window-resize-${edge}`)!,
  };
}

function press(win: ChromeWindow, target: Element, init: { button?: number; detail?: number } = {}) {
  const event = new win.MouseEvent('mousedown', {
    bubbles: true,
    cancelable: true,
    button: 0,
    detail: 1,
    ...init,
  });
  target.dispatchEvent(event);
  return event;
}

afterEach(() => {
  vi.useRealTimers();
});

describe('where the title bar mounts', () => {
  it.each([
    ['the HTTP form of the application origin', 'http://kavra.localhost/index.html', true],
    ['the HTTPS form', 'https://kavra.localhost/', true],
    ['the custom scheme', 'kavra://localhost/index.html?kavra-window=x', true],
    ['loopback by address', 'http://127.0.0.1:4173/', false],
    ['the reserved name with a port', 'http://kavra.localhost:8080/', false],
    ['the reserved name with a user', 'http://someone@kavra.localhost/', false],
    ['a look-alike host', 'http://kavra.localhost.example.org/', false],
    ['the asset origin', 'http://asset.localhost/', false],
    ['the custom scheme on another host', 'kavra://elsewhere/', false],
    ['the custom scheme with a port', 'kavra://localhost:1/', false],
    ['a file', 'file:///index.html', false],
  ])('%s', (_name, url, mounts) => {
    const win = load(url);
    const controller = mount(win);
    expect(Boolean(controller)).toBe(mounts);
    expect(win.__KAVRA_TITLEBAR__ === controller).toBe(true);
    expect(win.document.querySelectorAll('[data-kavra-titlebar]')).toHaveLength(mounts ? 1 : 0);
    expect(win.document.documentElement.hasAttribute('data-kavra-desktop')).toBe(mounts);
  });

  it('builds nothing inside a frame of an application page', async () => {
    const dom = new JSDOM('<!doctype html><body><iframe src="/frame.html"></iframe></body>', {
      url: APP_URL,
      runScripts: 'outside-only',
      resources: {
        interceptors: [
          requestInterceptor(
            () =>
              new Response('<!doctype html><body><p>inner</p></body>', {
                headers: { 'Content-Type': 'text/html' },
              }),
          ),
        ],
      },
    });
    const frame = dom.window.document.querySelector('iframe')!;
    await new Promise((resolve) => frame.addEventListener('load', resolve));
    const inner = frame.contentWindow as unknown as ChromeWindow;
    expect(inner.location.href).toBe('http://kavra.localhost/frame.html');
    inner.eval(script);
    const invoke = host();
    expect(mount(inner, invoke)).toBeUndefined();
    expect(inner.__KAVRA_TITLEBAR__).toBeUndefined();
    expect(inner.document.querySelector('[data-kavra-titlebar]')).toBeNull();
    await settle();
    expect(invoke).not.toHaveBeenCalled();
  });

  it('mounting twice returns the first controller and builds nothing new', () => {
    const win = load();
    const first = mount(win);
    const ready = vi.fn();
    win.addEventListener('kavra-titlebar-ready', ready);
    expect(mount(win)).toBe(first);
    expect(win.document.querySelectorAll('[data-kavra-titlebar]')).toHaveLength(1);
    expect(ready).not.toHaveBeenCalled();
  });
});

describe('the mounted title bar', () => {
  it('builds the element tree with its labels, icons and handles, then announces itself', async () => {
    const win = load();
    const invoke = host();
    let publishedWhenReady: unknown;
    win.addEventListener('kavra-titlebar-ready', () => (publishedWhenReady = win.__KAVRA_TITLEBAR__));
    const controller = mount(win, invoke);
    expect(publishedWhenReady).toBe(controller);

    const header = win.document.body.firstElementChild!;
    expect(header.tagName).toBe('HEADER');
    expect(header.className).toBe('kavra-titlebar');
    expect(header.getAttribute('aria-label')).toBe('Quib Read window');
    expect(win.document.documentElement.getAttribute('data-kavra-desktop')).toBe('');

    const shape = [...header.children].map((el) => [el.tagName, el.className]);
    expect(shape).toEqual([
      ['NAV', 'kavra-titlebar-navigation'],
      ['DIV', 'kavra-titlebar-drag'],
      ['DIV', 'kavra-window-controls'],
      ['SPAN', 'kavra-window-status'],
      ...EDGES.map((edge) => ['DIV', `kavra-window-resize kavra-window-resize-${edge}`]),
    ]);
    expect(header.querySelector('nav')!.getAttribute('aria-label')).toBe('Window navigation');
    expect(header.querySelector('[data-kavra-drag]')!.textContent).toBe('Quib Read');
    expect(header.querySelector('.kavra-window-status')!.getAttribute('role')).toBe('status');
    for (const handle of header.querySelectorAll('.kavra-window-resize')) {
      expect(handle.getAttribute('aria-hidden')).toBe('true');
    }

    const buttons = [...header.querySelectorAll('button')].map((b) => ({
      label: b.getAttribute('aria-label'),
      title: b.title,
      type: b.type,
      className: b.className,
      disabled: b.disabled,
      viewBox: b.querySelector('svg')!.getAttribute('viewBox'),
      hidden: b.querySelector('svg')!.getAttribute('aria-hidden'),
      paths: [...b.querySelectorAll('path')].map((p) => p.getAttribute('d')),
    }));
    const common = { type: 'button', viewBox: '0 0 24 24', hidden: 'true' };
    expect(buttons).toEqual([
      {
        ...common,
        label: 'Back',
        title: 'Back',
        className: 'kavra-window-button',
        disabled: true,
        paths: ['M14 6l-6 6 6 6M8 12h12'],
      },
      {
        ...common,
        label: 'Forward',
        title: 'Forward',
        className: 'kavra-window-button',
        disabled: true,
        paths: ['M10 6l6 6-6 6M4 12h12'],
      },
      {
        ...common,
        label: 'Minimize window',
        title: 'Minimize window',
        className: 'kavra-window-button',
        disabled: false,
        paths: ['M5 12h14'],
      },
      {
        ...common,
        label: 'Maximize window',
        title: 'Maximize window',
        className: 'kavra-window-button',
        disabled: false,
        paths: ['M6 6h12v12H6z'],
      },
      {
        ...common,
        label: 'Close window',
        title: 'Close window',
        className: 'kavra-window-button kavra-window-close',
        disabled: false,
        paths: ['M6 6l12 12M18 6L6 18'],
      },
    ]);

    await settle();
    expect(invoke.mock.calls).toEqual([['state']]);
    expect(win.document.documentElement.getAttribute('data-kavra-maximized')).toBe('false');
  });

  it('asks for the actions of its buttons', async () => {
    const win = load();
    const invoke = host();
    mount(win, invoke);
    const p = parts(win);
    p.maximize.click();
    win.document.querySelector<HTMLButtonElement>('[aria-label="Minimize window"]')!.click();
    p.close.click();
    await settle();
    expect(invoke.mock.calls.map(([action]) => action)).toEqual([
      'state',
      'toggle-maximize',
      'minimize',
      'close',
    ]);
  });

  it('drags on the first press of a double click and toggles maximize on the second', async () => {
    const win = load();
    const invoke = host();
    mount(win, invoke);
    const { drag } = parts(win);
    const first = press(win, drag, { detail: 1 });
    const second = press(win, drag, { detail: 2 });
    expect([first.defaultPrevented, second.defaultPrevented]).toEqual([true, true]);
    await settle();
    expect(invoke.mock.calls.map(([action]) => action)).toEqual(['state', 'drag', 'toggle-maximize']);
  });

  it('pulls each edge and corner with the primary button only, and not while maximized', async () => {
    const win = load();
    const invoke = host([{ maximized: false }]);
    mount(win, invoke);
    const p = parts(win);
    for (const edge of EDGES) {
      for (const button of [1, 2])
        expect(press(win, p.handle(edge), { button }).defaultPrevented).toBe(false);
      expect(press(win, p.handle(edge)).defaultPrevented).toBe(true);
    }
    for (const button of [1, 2]) expect(press(win, p.drag, { button }).defaultPrevented).toBe(false);
    await settle();
    expect(invoke.mock.calls.map(([action]) => action)).toEqual([
      'state',
      ...EDGES.map((e) => `resize-${e}`),
    ]);

    invoke.mockResolvedValueOnce({ maximized: true });
    p.maximize.click();
    await settle();
    invoke.mockClear();
    for (const edge of EDGES) expect(press(win, p.handle(edge)).defaultPrevented).toBe(false);
    await settle();
    expect(invoke).not.toHaveBeenCalled();
  });

  it('reflects the maximized state it is told, and ignores replies that are not a state', async () => {
    const win = load();
    const invoke = host([{ maximized: false }]);
    mount(win, invoke);
    const p = parts(win);
    const root = win.document.documentElement;
    const seen = () => ({
      attribute: root.getAttribute('data-kavra-maximized'),
      label: p.maximize.getAttribute('aria-label'),
      title: p.maximize.title,
      icon: p.maximize.querySelector('path')!.getAttribute('d'),
    });
    const restored = {
      attribute: 'false',
      label: 'Maximize window',
      title: 'Maximize window',
      icon: 'M6 6h12v12H6z',
    };
    const maximized = {
      attribute: 'true',
      label: 'Restore window',
      title: 'Restore window',
      icon: 'M8 8h10v10H8zM6 15H4V4h11v2',
    };
    await settle();
    expect(seen()).toEqual(restored);

    const replies: [unknown, typeof restored][] = [
      [{ maximized: true }, maximized],
      [{ maximized: 'false' }, maximized],
      [null, maximized],
      [true, maximized],
      [{}, maximized],
      [{ maximized: false }, restored],
    ];
    for (const [reply, expected] of replies) {
      invoke.mockResolvedValueOnce(reply);
      p.maximize.click();
      await settle();
      expect(seen(), JSON.stringify(reply)).toEqual(expected);
    }
  });

  it('announces a refused action, keeps its buttons usable, and clears the notice on the next success', async () => {
    const win = load();
    const invoke = host();
    mount(win, invoke);
    const p = parts(win);
    await settle();
    invoke.mockRejectedValueOnce('Only a local app window can control its own frame');
    p.maximize.click();
    await settle();
    expect(p.status.textContent).toBe(UNAVAILABLE);
    expect(p.maximize.disabled).toBe(false);

    invoke.mockImplementationOnce(() => {
      throw new Error('bridge gone');
    });
    press(win, p.drag);
    await settle();
    expect(p.status.textContent).toBe(UNAVAILABLE);

    invoke.mockResolvedValueOnce({ maximized: true });
    p.maximize.click();
    await settle();
    expect(p.status.textContent).toBe('');
  });

  it('asks for the state once, 80 ms after the last of a burst of window resizes', async () => {
    vi.useFakeTimers();
    const win = load();
    const invoke = host();
    mount(win, invoke);
    await vi.advanceTimersByTimeAsync(0);
    invoke.mockClear();
    for (let i = 0; i < 4; i += 1) {
      win.dispatchEvent(new win.Event('resize'));
      await vi.advanceTimersByTimeAsync(50);
    }
    expect(invoke).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(29);
    expect(invoke).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(invoke.mock.calls).toEqual([['state']]);
  });

  it('wires Back and Forward to the navigation it is given', () => {
    const win = load();
    const controller = mount(win)!;
    const p = parts(win);
    const back = vi.fn();
    const forward = vi.fn();

    controller.setNavigation({ canBack: false, canForward: true, back, forward });
    expect([p.back.disabled, p.forward.disabled]).toEqual([true, false]);
    p.back.click();
    p.forward.click();
    expect([back.mock.calls.length, forward.mock.calls.length]).toEqual([0, 1]);

    controller.setNavigation({ canBack: true, canForward: false, back, forward });
    expect([p.back.disabled, p.forward.disabled]).toEqual([false, true]);
    p.back.click();
    expect(back).toHaveBeenCalledTimes(1);

    controller.setNavigation({ canBack: true, canForward: true, back: undefined, forward: 'not a function' });
    expect(() => {
      p.back.click();
      p.forward.click();
    }).not.toThrow();
  });

  it('dispose takes everything down and stops tracking resizes', async () => {
    vi.useFakeTimers();
    const win = load();
    const invoke = host();
    const controller = mount(win, invoke)!;
    await vi.advanceTimersByTimeAsync(0);
    invoke.mockClear();
    win.dispatchEvent(new win.Event('resize'));
    controller.dispose();
    await vi.advanceTimersByTimeAsync(200);
    win.dispatchEvent(new win.Event('resize'));
    await vi.advanceTimersByTimeAsync(200);
    expect(invoke).not.toHaveBeenCalled();
    expect(win.document.querySelector('[data-kavra-titlebar]')).toBeNull();
    expect(win.document.documentElement.hasAttribute('data-kavra-desktop')).toBe(false);
    expect('__KAVRA_TITLEBAR__' in win).toBe(false);

    // A later mount (as after a reload) starts afresh.
    const again = mount(win, invoke);
    expect(again).toBeDefined();
    expect(again).not.toBe(controller);
  });
});

describe('boot', () => {
  function hostBridge(win: ChromeWindow) {
    const invoke = vi.fn(async (_command: string, _args: unknown) => ({ maximized: false }));
    win.__KAVRA_HOST__ = { invoke };
    return invoke;
  }

  it('waits for DOMContentLoaded while the document is loading, and mounts once', async () => {
    const win = load();
    Object.defineProperty(win.document, 'readyState', { configurable: true, get: () => 'loading' });
    hostBridge(win);
    win.kavraBootTitlebar('Quib Read');
    expect(win.__KAVRA_TITLEBAR__).toBeUndefined();
    win.document.dispatchEvent(new win.Event('DOMContentLoaded'));
    const controller = win.__KAVRA_TITLEBAR__;
    expect(controller).toBeDefined();
    win.document.dispatchEvent(new win.Event('DOMContentLoaded'));
    expect(win.__KAVRA_TITLEBAR__).toBe(controller);
    expect(win.document.querySelectorAll('[data-kavra-titlebar]')).toHaveLength(1);
  });

  it('mounts at once when the document has loaded and sends window actions to the host', async () => {
    const win = load();
    const invoke = hostBridge(win);
    win.kavraBootTitlebar('Quib Read');
    expect(win.document.querySelector('[data-kavra-drag]')!.textContent).toBe('Quib Read');
    parts(win).maximize.click();
    await settle();
    expect(invoke.mock.calls).toEqual([
      ['kavra_window', { action: 'state' }],
      ['kavra_window', { action: 'toggle-maximize' }],
    ]);
  });

  it('turns Close into a close request for the interface instead of calling the host', async () => {
    const win = load();
    const invoke = hostBridge(win);
    win.kavraBootTitlebar('Quib Read');
    await settle();
    invoke.mockClear();
    const requests = vi.fn();
    win.addEventListener('kavra-close-request', requests);
    parts(win).close.click();
    await settle();
    expect(requests).toHaveBeenCalledTimes(1);
    expect(invoke).not.toHaveBeenCalled();
    expect(parts(win).status.textContent).toBe('');
  });

  it('without a host bridge the title bar still mounts and says window control is unavailable', async () => {
    const win = load();
    win.kavraBootTitlebar('Quib Read');
    await settle();
    expect(parts(win).status.textContent).toBe(UNAVAILABLE);
  });

  it('leaks only its two entry points into the page', () => {
    const before = new Set(Object.keys(load('http://127.0.0.1/')));
    const bare = new JSDOM('', { url: 'http://127.0.0.1/', runScripts: 'outside-only' }).window;
    const added = [...before].filter((key) => !(key in bare));
    expect(added.sort()).toEqual(['kavraBootTitlebar', 'mountKavraTitlebar']);
  });
});
