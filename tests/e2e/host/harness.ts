// Drives the real quib-read host: a private X server with a window manager,
// WebKitWebDriver, and one WebDriver session per run of the executable.
// Every process started here is tracked by PID and ended by PID.
import { spawn, execFile, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import WebDriver, { type Client } from 'webdriver';

export interface WaitOptions {
  timeoutMs?: number;
  intervalMs?: number;
  message?: string;
}

/** Polls `probe` until it returns something other than undefined/false, or fails after the timeout. */
export async function waitFor<T>(
  probe: () => Promise<T | undefined | false> | T | undefined | false,
  { timeoutMs = 15_000, intervalMs = 50, message = 'condition' }: WaitOptions = {},
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let lastError: unknown;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined && value !== false) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      const detail = lastError instanceof Error ? ` (last error: ${lastError.message})` : '';
      throw new Error(`Timed out after ${timeoutMs} ms waiting for ${message}${detail}`);
    }
    await new Promise((r) => setTimeout(r, intervalMs));
  }
}

/** Holds `probe` true for the whole window; used to show that something did not happen. */
export async function holdsFor(
  probe: () => Promise<boolean> | boolean,
  windowMs: number,
  message: string,
): Promise<void> {
  const end = Date.now() + windowMs;
  while (Date.now() < end) {
    if (!(await probe())) throw new Error(`Expected ${message} to hold for ${windowMs} ms`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

function run(file: string, args: string[], env: NodeJS.ProcessEnv): Promise<string> {
  return new Promise((resolvePromise, reject) => {
    execFile(file, args, { env, timeout: 10_000 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${file} ${args.join(' ')} failed: ${stderr || error.message}`));
      else resolvePromise(stdout);
    });
  });
}

function isAlive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    // A zombie still answers kill(0); it is gone for our purposes.
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^\d+ \(.*\) Z /.test(stat);
  } catch {
    return false;
  }
}

/** PIDs whose parent is `pid`. */
export function childPids(pid: number): number[] {
  const out: number[] = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[1]) === pid) out.push(Number(name));
    } catch {
      // the process ended while we looked
    }
  }
  return out;
}

/** The command name of a process, or '' once it is gone. */
export function processName(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

/** Ends one process: TERM, then KILL if it has not gone within the grace period. */
export async function stopPid(pid: number, graceMs = 3_000): Promise<void> {
  if (!isAlive(pid)) return;
  try {
    process.kill(pid, 'SIGTERM');
  } catch {
    return;
  }
  try {
    await waitFor(() => !isAlive(pid), { timeoutMs: graceMs, message: `process ${pid} to end` });
  } catch {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}

function track(child: ChildProcess, name: string): number {
  if (child.pid === undefined) throw new Error(`${name} could not be started`);
  return child.pid;
}

async function freePort(): Promise<number> {
  return new Promise((resolvePromise, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolvePromise(port));
    });
  });
}

export interface Desktop {
  display: string;
  env: NodeJS.ProcessEnv;
  stop(): Promise<void>;
}

/** A private Xvfb on a display number it picks itself, with openbox managing windows. */
export async function startDesktop(): Promise<Desktop> {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1400x900x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  const xvfbPid = track(xvfb, 'Xvfb');
  const pids = [xvfbPid];
  const stop = async () => {
    for (const pid of pids.reverse()) await stopPid(pid);
  };
  try {
    const display = await new Promise<string>((resolvePromise, reject) => {
      let text = '';
      const timer = setTimeout(() => reject(new Error('Xvfb did not report a display')), 15_000);
      xvfb.stdio[3]?.on('data', (chunk: Buffer) => {
        text += chunk.toString();
        if (text.includes('\n')) {
          clearTimeout(timer);
          resolvePromise(`:${text.trim()}`);
        }
      });
      xvfb.once('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
    });
    const env: NodeJS.ProcessEnv = { ...process.env, DISPLAY: display };
    delete env.WAYLAND_DISPLAY;
    // Openbox now and then gives up while the machine is busy; it is started
    // again (a few times) rather than failing the whole file.
    let openboxLog = '';
    let openboxPid = 0;
    const startOpenbox = () => {
      const openbox = spawn('openbox', ['--sm-disable'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
      openbox.stderr?.on('data', (chunk: Buffer) => {
        openboxLog = (openboxLog + chunk.toString()).slice(-4_000);
      });
      openboxPid = track(openbox, 'openbox');
      pids.push(openboxPid);
    };
    startOpenbox();
    let restarts = 0;
    await waitFor(
      async () => {
        if (!isAlive(openboxPid) && restarts < 3) {
          restarts += 1;
          startOpenbox();
        }
        return run('wmctrl', ['-m'], env).then((out) => out.includes('Openbox'));
      },
      { timeoutMs: 30_000, message: 'openbox to manage the display' },
    ).catch((error: unknown) => {
      throw new Error(
        `${error instanceof Error ? error.message : String(error)}\nopenbox said: ${openboxLog}`,
      );
    });
    return { display, env, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

export interface XWindow {
  id: string;
  title: string;
  /** The host's window label (the host sets it as the window's role). */
  label: string;
}

/** The windows of process `pid` as the window manager lists them. */
export async function xWindowsOf(pid: number, desktop: Desktop): Promise<XWindow[]> {
  const out = await run('wmctrl', ['-lp'], desktop.env).catch(() => '');
  const rows = out
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .filter((cols) => cols.length >= 4 && Number(cols[2]) === pid);
  return Promise.all(
    rows.map(async (cols) => {
      const id = cols[0] ?? '';
      const role = await run('xprop', ['-id', id, 'WM_WINDOW_ROLE'], desktop.env).catch(() => '');
      return { id, title: cols.slice(4).join(' '), label: /"(.*)"/.exec(role)?.[1] ?? '' };
    }),
  );
}

/** Position and size of a window on the screen, from the window manager. */
export async function xGeometry(
  id: string,
  desktop: Desktop,
): Promise<{ x: number; y: number; w: number; h: number }> {
  const out = await run('wmctrl', ['-lG'], desktop.env);
  const row = out
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .find((cols) => cols[0] === id);
  if (!row) throw new Error(`window ${id} is not listed`);
  const [x, y, w, h] = row.slice(2, 6).map(Number);
  return { x: x ?? 0, y: y ?? 0, w: w ?? 0, h: h ?? 0 };
}

/**
 * Presses the primary button at (x, y), moves by (dx, dy) in steps and releases, as a user's drag.
 * `handedOver` tells when the system has taken the pointer (the host's trace line); the
 * pointer does not move before, so a busy machine cannot turn the drag into a click.
 */
export async function pointerDrag(
  desktop: Desktop,
  from: { x: number; y: number },
  by: { dx: number; dy: number },
  handedOver: () => boolean,
): Promise<void> {
  const xdo = (...args: string[]) => run('xdotool', args, desktop.env);
  await xdo('mousemove', '--sync', String(Math.round(from.x)), String(Math.round(from.y)));
  await xdo('mousedown', '1');
  try {
    await waitFor(handedOver, { message: 'the host to hand the pointer to the window manager' });
    for (let step = 1; step <= 10; step += 1) {
      await new Promise((r) => setTimeout(r, 30));
      await xdo(
        'mousemove',
        String(Math.round(from.x + (by.dx * step) / 10)),
        String(Math.round(from.y + (by.dy * step) / 10)),
      );
    }
    await new Promise((r) => setTimeout(r, 100));
  } finally {
    await xdo('mouseup', '1');
  }
}

/** The window's _NET_WM_STATE atoms as xprop prints them. */
export async function xState(id: string, desktop: Desktop): Promise<string> {
  return run('xprop', ['-id', id, '_NET_WM_STATE'], desktop.env);
}

/** Raises and focuses a window (restoring it when minimized), as the task bar would. */
export async function activate(id: string, desktop: Desktop): Promise<void> {
  await run('wmctrl', ['-i', '-a', id], desktop.env);
}

/** Asks the window manager to close a window, as Alt+F4 or the task bar would. */
export async function systemClose(id: string, desktop: Desktop): Promise<void> {
  await run('wmctrl', ['-i', '-c', id], desktop.env);
}

/** The X id of the first visible window titled `title` (a native dialog), once it shows. */
export function nativeDialog(desktop: Desktop, title: string, timeoutMs = 30_000): Promise<string> {
  return waitFor(
    () =>
      run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], desktop.env)
        .then((out) => out.trim().split('\n')[0] || undefined)
        .catch(() => undefined),
    { timeoutMs, message: `the "${title}" dialog` },
  );
}

/** Waits until the window `id` is gone. */
export async function dialogGone(desktop: Desktop, id: string): Promise<void> {
  await waitFor(
    () =>
      run('xdotool', ['getwindowname', id], desktop.env)
        .then(() => false)
        .catch(() => true),
    { message: 'the dialog to close' },
  );
}

/**
 * Types a path into a GTK file dialog's name field (or, with `select`, its
 * location field) and confirms it, as a user would.
 */
export async function choosePath(
  desktop: Desktop,
  id: string,
  path: string,
  { select = false } = {},
): Promise<void> {
  const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
  await run('xdotool', ['windowactivate', '--sync', id], desktop.env);
  await pause(300);
  await run('xdotool', ['key', select ? 'ctrl+l' : 'ctrl+a'], desktop.env);
  await pause(200);
  await run('xdotool', ['type', '--delay', '20', path], desktop.env);
  // The field completes names as they are typed; the completion is selected text.
  await pause(600);
  await run('xdotool', ['key', 'Delete'], desktop.env);
  await pause(200);
  await run('xdotool', ['key', 'Return'], desktop.env);
}

/** Types one key (an xdotool key name) into whichever window has the focus, as the keyboard would. */
export async function keyPress(desktop: Desktop, key: string): Promise<void> {
  await run('xdotool', ['key', '--clearmodifiers', key], desktop.env);
}

export interface AppLaunch {
  client: Client;
  /** PID of the quib-read process. */
  pid: number;
  stderr: () => string;
  /** Runs `body` (a function body using `arguments`) in the current window. */
  exec<T>(body: string, ...args: unknown[]): Promise<T>;
  /** Calls a host command through the page's bridge; never throws for a refusal. */
  // WebKitWebDriver takes a top-level result object with an "error" key for a
  // script failure, so a refusal comes back as `message`.
  invoke(
    command: string,
    args?: unknown,
  ): Promise<{ ok: true; value: unknown } | { ok: false; message: unknown }>;
  /** This process's windows as the window manager lists them. */
  xWindows(): Promise<XWindow[]>;
  /** Asks the window manager to close the window, as the title bar's system menu or Alt+F4 would. */
  systemClose(xWindowId: string): Promise<void>;
  /** Switches the session to the window whose URL satisfies `match`; returns its handle. */
  switchToWindow(match: (url: string) => boolean): Promise<string>;
  running(): boolean;
  /** Ends the session and the process, and waits until the process is gone. */
  quit(): Promise<void>;
}

/** The executable started without a driver, for what a WebDriver session cannot survive. */
export interface DirectLaunch {
  pid: number;
  stderr(): string;
  running(): boolean;
  stop(): Promise<void>;
}

export interface HostEnvironment {
  desktop: Desktop;
  binary: string;
  /** The XDG data folder shared by every launch of this environment. */
  dataHome: string;
  /** The private home folder of every launch (downloads land under it). */
  home: string;
  launch(extraEnv?: NodeJS.ProcessEnv): Promise<AppLaunch>;
  launchDirect(extraEnv?: NodeJS.ProcessEnv): DirectLaunch;
  dispose(): Promise<void>;
}

export function hostBinary(): string {
  const binary = process.env.QUIB_BINARY;
  if (!binary)
    throw new Error('QUIB_BINARY must name the quib-read executable (tests/e2e/host/run.sh sets it).');
  return resolve(binary);
}

/**
 * A desktop plus a fresh, private XDG data/cache/config tree. Each `launch`
 * starts the executable anew against the same folders, so suites can restart
 * the application and find what the previous run stored.
 */
export async function startHostEnvironment(options: { binary?: string } = {}): Promise<HostEnvironment> {
  const binary = options.binary ?? hostBinary();
  if (!existsSync(binary)) throw new Error(`No executable at ${binary}`);
  const root = mkdtempSync(join(tmpdir(), 'quib-host-e2e-'));
  const desktop = await startDesktop();
  const launches = new Set<AppLaunch>();
  // HOME too: the engine saves downloads under the home folder's Downloads.
  mkdirSync(join(root, 'home'));
  const xdg = {
    HOME: join(root, 'home'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_CONFIG_HOME: join(root, 'config'),
  };

  const launch = async (extraEnv: NodeJS.ProcessEnv = {}): Promise<AppLaunch> => {
    const env = { ...desktop.env, ...xdg, ...extraEnv };
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    const driverPid = track(driver, 'WebKitWebDriver');
    let driverLog = '';
    driver.stderr?.on('data', (chunk: Buffer) => {
      driverLog = (driverLog + chunk.toString()).slice(-20_000);
    });

    let appPid = 0;
    const stopAll = async () => {
      const app = appPid || childPids(driverPid)[0];
      if (app) await stopPid(app);
      await stopPid(driverPid);
    };
    try {
      await waitFor(
        () =>
          fetch(`http://127.0.0.1:${port}/status`)
            .then((r) => r.ok)
            .catch(() => false),
        { timeoutMs: 15_000, message: 'WebKitWebDriver to listen' },
      );
      const client = await WebDriver.newSession({
        hostname: '127.0.0.1',
        port,
        path: '/',
        logLevel: 'warn',
        connectionRetryCount: 0,
        connectionRetryTimeout: 60_000,
        capabilities: {
          'wdio:enforceWebDriverClassic': true,
          'webkitgtk:browserOptions': { binary, args: ['--automation'] },
        } as WebdriverIO.Capabilities,
      });
      appPid = await waitFor(() => childPids(driverPid).find((pid) => isAlive(pid)), {
        message: 'the quib-read process',
      });
      await client.setTimeouts(undefined, 30_000, 20_000);

      const exec = <T>(body: string, ...args: unknown[]) =>
        client.executeScript(body, args as Array<string | object | number | boolean | null>) as Promise<T>;

      const session: AppLaunch = {
        client,
        pid: appPid,
        stderr: () => driverLog,
        exec,
        invoke: (command, args) =>
          client.executeAsyncScript(
            `const [command, args, done] = arguments;
             const host = window.__KAVRA_HOST__;
             if (!host) { done({ ok: false, message: 'no host bridge' }); return; }
             host.invoke(command, args).then(
               (value) => done({ ok: true, value }),
               (message) => done({ ok: false, message }),
             );`,
            [command, (args ?? {}) as object],
          ),
        xWindows: () => xWindowsOf(appPid, desktop),
        systemClose: (id) => systemClose(id, desktop),
        switchToWindow: async (match) =>
          waitFor(
            async () => {
              for (const handle of await client.getWindowHandles()) {
                await client.switchToWindow(handle);
                if (match(await client.getUrl())) return handle;
              }
              return undefined;
            },
            { message: 'a window with the wanted URL' },
          ),
        running: () => isAlive(appPid),
        quit: async () => {
          launches.delete(session);
          if (isAlive(appPid)) {
            await Promise.race([
              client.deleteSession().catch(() => undefined),
              new Promise((r) => setTimeout(r, 5_000)),
            ]);
          }
          await stopAll();
        },
      };
      launches.add(session);
      return session;
    } catch (error) {
      await stopAll();
      const log = driverLog.trim();
      throw new Error(`${error instanceof Error ? error.message : String(error)}${log ? `\n${log}` : ''}`);
    }
  };

  const direct = new Set<DirectLaunch>();
  const launchDirect = (extraEnv: NodeJS.ProcessEnv = {}): DirectLaunch => {
    const child = spawn(binary, [], {
      env: { ...desktop.env, ...xdg, ...extraEnv },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    const pid = track(child, 'quib-read');
    let log = '';
    child.stderr?.on('data', (chunk: Buffer) => {
      log = (log + chunk.toString()).slice(-20_000);
    });
    const launched: DirectLaunch = {
      pid,
      stderr: () => log,
      running: () => isAlive(pid),
      stop: async () => {
        direct.delete(launched);
        await stopPid(pid);
      },
    };
    direct.add(launched);
    return launched;
  };

  return {
    desktop,
    binary,
    dataHome: xdg.XDG_DATA_HOME,
    home: xdg.HOME,
    launch,
    launchDirect,
    dispose: async () => {
      for (const session of [...launches]) await session.quit();
      for (const launched of [...direct]) await launched.stop();
      await desktop.stop();
      rmSync(root, { recursive: true, force: true });
    },
  };
}

/**
 * Drops a text file on the library window. WebDriver cannot drag files from
 * the desktop, so the page builds the drop the engine would deliver: a
 * DataTransfer holding a real File.
 */
export async function dropTextFile(app: AppLaunch, name: string, body: string): Promise<void> {
  await app.exec(
    `const [name, body] = arguments;
     const transfer = new DataTransfer();
     transfer.items.add(new File([body], name, { type: 'text/plain' }));
     const target = document.querySelector('.kavra-library');
     for (const type of ['dragenter', 'dragover', 'drop'])
       target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));`,
    name,
    body,
  );
}

/** Drops a file of any bytes on the library window (as `dropTextFile`). */
export async function dropFile(app: AppLaunch, name: string, bytes: Uint8Array, type: string): Promise<void> {
  await waitFor(() => app.exec<boolean>(`return document.querySelector('.kavra-library') !== null;`), {
    timeoutMs: 60_000,
    message: 'the library to show',
  });
  await app.exec(
    `const [name, data, type] = arguments;
     const transfer = new DataTransfer();
     transfer.items.add(new File([Uint8Array.fromBase64(data)], name, { type }));
     const target = document.querySelector('.kavra-library');
     for (const kind of ['dragenter', 'dragover', 'drop'])
       target.dispatchEvent(new DragEvent(kind, { dataTransfer: transfer, bubbles: true, cancelable: true }));`,
    name,
    Buffer.from(bytes).toString('base64'),
    type,
  );
}

/**
 * A page expression for the book sidebar's button that opens the book of that
 * title ("Open book " and its title are the start of the button's name), or null.
 */
export function bookButton(title: string): string {
  return `([...document.querySelectorAll('.kavra-book-sidebar-entry')].find((b) => b.querySelector('.kavra-book-title')?.textContent === ${JSON.stringify(title)}) ?? null)`;
}

/** Opens the listed book of that title in a reading tab. */
export async function openListedBook(app: AppLaunch, title: string): Promise<void> {
  await waitFor(() => app.exec<boolean>(`return ${bookButton(title)} !== null;`), {
    timeoutMs: 60_000,
    message: `the book ${title} to be listed`,
  });
  await app.exec(`${bookButton(title)}.click();`);
}

/** Screen position of a point of the window's page (the window is frameless). */
export async function screenPoint(
  app: AppLaunch,
  desktop: Desktop,
  point: { x: number; y: number },
): Promise<{ x: number; y: number }> {
  const [main] = (await app.xWindows()).filter((w) => w.label === 'main');
  if (!main) throw new Error('the main window is not listed by the window manager');
  const at = await xGeometry(main.id, desktop);
  return { x: Math.round(at.x + point.x), y: Math.round(at.y + point.y) };
}

/** Runs xdotool on the desktop (pointer and keys as a user's). */
export function xdotool(desktop: Desktop, ...args: string[]): Promise<string> {
  return run('xdotool', args, desktop.env);
}

/** Closes the main window as a user would from the window manager, and waits until the process has ended. */
export async function closeMainWindow(app: AppLaunch): Promise<void> {
  const [main] = (await app.xWindows()).filter((w) => w.label === 'main');
  if (!main) throw new Error('the main window is not listed by the window manager');
  await app.systemClose(main.id);
  await waitFor(() => !app.running(), { timeoutMs: 20_000, message: 'the window to close' });
}
