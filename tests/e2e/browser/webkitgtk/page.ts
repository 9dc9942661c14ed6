// The part of Playwright's Page, Locator and BrowserContext API that the
// browser scenarios use, carried out in WebKitGTK through WebKitWebDriver.
// Elements are found by Playwright's own selector engine running in the page
// (see playwright-sources.ts), so a locator means the same element in both
// engines; input goes through WebDriver's element commands and actions, which
// the engine turns into real events. Whatever a scenario calls that is not
// here fails with a sentence naming it, never silently.
import { mkdirSync, mkdtempSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { request as apiRequest, type APIRequestContext } from '@playwright/test';
import type { Client } from 'webdriver';
import { injectedScriptInstaller, clockInstaller } from './playwright-sources';
import type { Route, TestServer } from './server';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
type ElementRef = Record<typeof ELEMENT_KEY, string>;
const MISSING = '__quib_injected_missing__';
export const DEFAULT_TIMEOUT = 15_000;

export class UnsupportedInWebKitGtk extends Error {
  constructor(what: string) {
    super(
      `${what} is not carried out by the WebKitGTK driver of the browser scenarios ` +
        '(tests/e2e/browser/webkitgtk/page.ts): add it there, or skip the test in WebKitGTK with the reason.',
    );
  }
}

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

/** Text and attribute matching as Playwright's locator helpers write it. */
function escapeText(text: string | RegExp, exact: boolean): string {
  if (typeof text !== 'string') return escapeRegex(text);
  return `${JSON.stringify(text)}${exact ? 's' : 'i'}`;
}
function escapeAttribute(value: string | RegExp, exact: boolean): string {
  if (typeof value !== 'string') return escapeRegex(value);
  return `"${value.replace(/\\/g, '\\\\').replace(/["]/g, '\\"')}"${exact ? 's' : 'i'}`;
}
function escapeRegex(re: RegExp): string {
  if (re.flags.includes('u')) return String(re);
  return String(re)
    .replace(/(^|[^\\])(\\\\)*(["'`])/g, '$1$2\\$3')
    .replace(/>>/g, '\\>\\>');
}

interface RoleOptions {
  name?: string | RegExp;
  exact?: boolean;
  level?: number;
  checked?: boolean;
  disabled?: boolean;
  selected?: boolean;
  expanded?: boolean;
  pressed?: boolean;
  includeHidden?: boolean;
}

function roleSelector(role: string, options: RoleOptions = {}): string {
  const props: string[][] = [];
  for (const key of ['checked', 'disabled', 'selected', 'expanded'] as const)
    if (options[key] !== undefined) props.push([key, String(options[key])]);
  if (options.includeHidden !== undefined) props.push(['include-hidden', String(options.includeHidden)]);
  if (options.level !== undefined) props.push(['level', String(options.level)]);
  if (options.name !== undefined) props.push(['name', escapeAttribute(options.name, !!options.exact)]);
  if (options.pressed !== undefined) props.push(['pressed', String(options.pressed)]);
  return `internal:role=${role}${props.map(([n, v]) => `[${n}=${v}]`).join('')}`;
}

/** WebDriver key values for the key names Playwright's keyboard takes. */
const KEYS: Record<string, string> = {
  Control: '\uE009',
  Shift: '\uE008',
  Alt: '\uE00A',
  Meta: '\uE03D',
  Enter: '\uE007',
  Escape: '\uE00C',
  Tab: '\uE004',
  Backspace: '\uE003',
  Delete: '\uE017',
  ArrowLeft: '\uE012',
  ArrowUp: '\uE013',
  ArrowRight: '\uE014',
  ArrowDown: '\uE015',
  PageUp: '\uE00E',
  PageDown: '\uE00F',
  Home: '\uE011',
  End: '\uE010',
  Space: ' ',
  Backslash: '\\',
  Slash: '/',
  Comma: ',',
  Period: '.',
  Minus: '-',
  Equal: '=',
};

function keyValue(name: string): string {
  if (KEYS[name]) return KEYS[name];
  if (/^Key[A-Z]$/.test(name)) return name.slice(3).toLowerCase();
  if (/^Digit\d$/.test(name)) return name.slice(5);
  if ([...name].length === 1) return name;
  throw new UnsupportedInWebKitGtk(`The key "${name}"`);
}

type KeyAction = { type: 'keyDown' | 'keyUp'; value: string };

function chordActions(combo: string): KeyAction[] {
  const parts = combo === '+' ? ['+'] : combo.split('+').map((p) => (p === '' ? '+' : p));
  const values = parts.map(keyValue);
  return [
    ...values.map((value) => ({ type: 'keyDown' as const, value })),
    ...values.reverse().map((value) => ({ type: 'keyUp' as const, value })),
  ];
}

/** One WebDriver session: a browser context whose pages are its windows. */
export class WebKitSession {
  private lock: Promise<unknown> = Promise.resolve();
  private currentHandle: string | null = null;
  readonly pages: WebKitPage[] = [];
  private readonly uploads: string;

  constructor(
    readonly client: Client,
    readonly server: TestServer,
    readonly viewport: { width: number; height: number },
  ) {
    this.uploads = mkdtempSync(join(tmpdir(), 'quib-webkit-upload-'));
  }

  /** Runs `work` with the session switched to `handle`, one command sequence at a time. */
  on<T>(handle: string, work: () => Promise<T>): Promise<T> {
    const run = this.lock.then(async () => {
      if (this.currentHandle !== handle) {
        await this.client.switchToWindow(handle);
        this.currentHandle = handle;
      }
      return work();
    });
    this.lock = run.catch(() => undefined);
    return run;
  }

  /** Runs `work` in turn with every other command, in whatever window is current. */
  run<T>(work: (client: Client) => Promise<T>): Promise<T> {
    const run = this.lock.then(() => work(this.client));
    this.lock = run.catch(() => undefined);
    return run;
  }

  forget(handle: string): void {
    if (this.currentHandle === handle) this.currentHandle = null;
  }

  /** A fresh folder for files a test hands to a file input. */
  uploadFolder(): string {
    return mkdtempSync(join(this.uploads, 'set-'));
  }

  get uploadsRoot(): string {
    return this.uploads;
  }
}

interface BoundingBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

interface FilePayload {
  name: string;
  mimeType?: string;
  buffer: Buffer;
}

export class WebKitLocator {
  constructor(
    readonly page: WebKitPage,
    readonly selector: string,
  ) {}

  private chain(part: string): WebKitLocator {
    return new WebKitLocator(this.page, `${this.selector} >> ${part}`);
  }

  locator(selector: string, options?: { hasText?: string | RegExp }): WebKitLocator {
    const found = this.chain(selector);
    return options ? found.filter(options) : found;
  }
  getByRole(role: string, options?: RoleOptions): WebKitLocator {
    return this.chain(roleSelector(role, options));
  }
  getByText(text: string | RegExp, options?: { exact?: boolean }): WebKitLocator {
    return this.chain(`internal:text=${escapeText(text, !!options?.exact)}`);
  }
  getByLabel(text: string | RegExp, options?: { exact?: boolean }): WebKitLocator {
    return this.chain(`internal:label=${escapeText(text, !!options?.exact)}`);
  }
  filter(options: { hasText?: string | RegExp }): WebKitLocator {
    if (Object.keys(options).some((k) => k !== 'hasText'))
      throw new UnsupportedInWebKitGtk('filter() beyond hasText');
    return options.hasText === undefined
      ? this
      : this.chain(`internal:has-text=${escapeText(options.hasText, false)}`);
  }
  first(): WebKitLocator {
    return this.chain('nth=0');
  }
  last(): WebKitLocator {
    return this.chain('nth=-1');
  }
  nth(index: number): WebKitLocator {
    return this.chain(`nth=${index}`);
  }

  /** Runs `body` in the page with `inj` (the selector engine), `els` (the matches) and `args`. */
  query<T>(body: string, ...args: unknown[]): Promise<T> {
    return this.page.inPage<T>(
      `const els = inj.querySelectorAll(inj.parseSelector(args[0]), document); args = args.slice(1); ${body}`,
      this.selector,
      ...args,
    );
  }

  count(): Promise<number> {
    return this.query<number>('return els.length;');
  }

  async all(): Promise<WebKitLocator[]> {
    const n = await this.count();
    return Array.from({ length: n }, (_, i) => this.nth(i));
  }

  /**
   * Waits until the locator names exactly one element that passes `states`
   * (Playwright's actionability checks), and returns a WebDriver reference to it.
   */
  async element(
    states: Array<'visible' | 'enabled' | 'editable'> = [],
    timeout = DEFAULT_TIMEOUT,
  ): Promise<ElementRef> {
    const deadline = Date.now() + timeout;
    let last = 'no element matches';
    for (;;) {
      const found = await this.query<{ ref?: ElementRef; problem?: string; strict?: string }>(
        `if (els.length > 1) return { strict: els.length + ' elements: ' + els.slice(0, 5).map((e) => Array.from(e.outerHTML).slice(0, 120).join('')).join(' | ') };
         if (els.length === 0) return { problem: 'no element matches' };
         for (const state of args[0]) {
           const r = inj.elementState(els[0], state, true);
           if (!r.matches) return { problem: 'the element is ' + r.received + ', not ' + state };
         }
         return { ref: els[0] };`,
        states,
      );
      if (found.strict)
        throw new Error(`strict mode violation: ${this.selector} resolved to ${found.strict}`);
      if (found.ref) return found.ref;
      last = found.problem ?? last;
      if (Date.now() > deadline)
        throw new Error(`Timed out after ${timeout} ms waiting for ${this.selector}: ${last}`);
      await sleep(100);
    }
  }

  async click(options: { button?: 'left' | 'right' | 'middle'; timeout?: number } = {}): Promise<void> {
    const button = options.button ?? 'left';
    if (button !== 'left') {
      const code = button === 'right' ? 2 : 1;
      await this.pointerOn(options.timeout, [
        { type: 'pointerDown', button: code },
        { type: 'pointerUp', button: code },
      ]);
      return;
    }
    // WebDriver's element click: scrolled into view, refused while another
    // element covers the centre, and delivered as real pointer events.
    const deadline = Date.now() + (options.timeout ?? DEFAULT_TIMEOUT);
    const box = () =>
      this.query<string>(
        'const r = els[0] && els[0].getBoundingClientRect(); return r ? [r.x, r.y, r.width, r.height].join() : "";',
      );
    for (;;) {
      const ref = await this.element(['visible', 'enabled'], Math.max(0, deadline - Date.now()));
      // Stable first, as Playwright waits: a click at a box that is still
      // moving lands on whatever moves into its place.
      const before = await box();
      await sleep(50);
      if ((await box()) !== before && Date.now() < deadline) continue;
      try {
        await this.page.command((client) => client.elementClick(ref[ELEMENT_KEY]));
        return;
      } catch (error) {
        // Covered, moved or re-rendered: try again, as Playwright does.
        if (Date.now() > deadline) throw error;
        await sleep(100);
      }
    }
  }

  /** Ticks a checkbox (or radio) by clicking it, unless it is ticked already. */
  async check(options: { timeout?: number } = {}): Promise<void> {
    await this.element(['visible', 'enabled'], options.timeout ?? DEFAULT_TIMEOUT);
    if (await this.query<boolean>('return els[0].checked === true;')) return;
    await this.click(options);
    if (!(await this.query<boolean>('return els[0].checked === true;')))
      throw new Error(`Clicking ${this.selector} did not tick it`);
  }

  async dblclick(options: { timeout?: number } = {}): Promise<void> {
    await this.pointerOn(options.timeout, [
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ]);
  }

  async hover(options: { timeout?: number } = {}): Promise<void> {
    await this.pointerOn(options.timeout, []);
  }

  /** Moves the pointer to the element's centre (scrolled into view), then performs `then`. */
  private async pointerOn(timeout: number | undefined, then: object[]): Promise<void> {
    const ref = await this.element(then.length ? ['visible', 'enabled'] : ['visible'], timeout);
    const centre = await this.page.command(
      (client) =>
        client.executeScript(
          `const el = arguments[0];
           el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
           const r = el.getBoundingClientRect();
           return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
          [ref],
        ) as Promise<{ x: number; y: number }>,
    );
    await this.page.mouse.move(centre.x, centre.y);
    if (then.length) await this.page.mouse.perform(then);
  }

  async focus(): Promise<void> {
    const ref = await this.element();
    await this.page.command((client) => client.executeScript('arguments[0].focus();', [ref]));
  }

  async fill(value: string, options: { timeout?: number } = {}): Promise<void> {
    const ref = await this.element(['visible', 'enabled', 'editable'], options.timeout);
    const outcome = await this.page.inPage<string>('return inj.fill(args[0], args[1]);', ref, value);
    if (outcome === 'done') return;
    if (outcome !== 'needsinput') throw new Error(`fill ${this.selector}: ${outcome}`);
    if (value === '') await this.page.keyboard.press('Delete');
    else await this.page.keyboard.type(value);
  }

  async press(key: string): Promise<void> {
    await this.focus();
    await this.page.keyboard.press(key);
  }

  async selectOption(
    values: string | { value?: string; label?: string; index?: number },
    options: { timeout?: number } = {},
  ): Promise<string[]> {
    const ref = await this.element(['visible', 'enabled'], options.timeout);
    const wanted = typeof values === 'string' ? { valueOrLabel: values } : values;
    const result = await this.page.inPage<string[] | string>(
      'return inj.selectOptions(args[0], [args[1]]);',
      ref,
      wanted,
    );
    if (typeof result === 'string') throw new Error(`selectOption ${this.selector}: ${result}`);
    return result;
  }

  /** Puts files (or a folder, by path) into a file input, as a user picking them would. */
  async setInputFiles(files: string | FilePayload | Array<string | FilePayload>): Promise<void> {
    const ref = await this.element();
    const list = Array.isArray(files) ? files : [files];
    const folder = this.page.session.uploadFolder();
    const paths = list.map((file, i) => {
      if (typeof file === 'string') return file;
      const dir = join(folder, String(i));
      mkdirSync(dir);
      const path = join(dir, file.name);
      writeFileSync(path, file.buffer);
      return path;
    });
    if (paths.some((path) => statSync(path).isDirectory()) && paths.length > 1)
      throw new UnsupportedInWebKitGtk('Setting several folders on one input');
    await this.page.command((client) => client.elementSendKeys(ref[ELEMENT_KEY], paths.join('\n')));
  }

  async evaluate<R, A>(fn: (element: Element, arg: A) => R | Promise<R>, arg?: A): Promise<R> {
    const ref = await this.element();
    return this.page.command(
      (client) =>
        client.executeScript(`return (${fn.toString()}).call(null, arguments[0], arguments[1]);`, [
          ref,
          (arg ?? null) as object,
        ]) as Promise<R>,
    );
  }

  async textContent(): Promise<string | null> {
    const ref = await this.element();
    return this.page.command(
      (client) => client.executeScript('return arguments[0].textContent;', [ref]) as Promise<string | null>,
    );
  }

  allTextContents(): Promise<string[]> {
    return this.query<string[]>("return els.map((e) => e.textContent ?? '');");
  }

  async isVisible(): Promise<boolean> {
    return this.query<boolean>("return els.length > 0 && inj.elementState(els[0], 'visible', true).matches;");
  }

  async boundingBox(): Promise<BoundingBox | null> {
    const ref = await this.element();
    return this.page.inPage<BoundingBox | null>(
      `if (!inj.elementState(args[0], 'visible', true).matches) return null;
       const r = args[0].getBoundingClientRect();
       return { x: r.x, y: r.y, width: r.width, height: r.height };`,
      ref,
    );
  }

  async screenshot(options: { path?: string } = {}): Promise<Buffer> {
    const ref = await this.element(['visible']);
    const png = Buffer.from(
      await this.page.command((client) => client.takeElementScreenshot(ref[ELEMENT_KEY])),
      'base64',
    );
    if (options.path) writeFileSync(options.path, png);
    return png;
  }
}

export class WebKitPage {
  readonly keyboard: WebKitKeyboard;
  readonly mouse: WebKitMouse;
  readonly clock: WebKitClock;

  constructor(
    readonly session: WebKitSession,
    readonly handle: string,
    readonly browserContext: WebKitContext,
  ) {
    this.keyboard = new WebKitKeyboard(this);
    this.mouse = new WebKitMouse(this);
    this.clock = new WebKitClock(this);
  }

  command<T>(work: (client: Client) => Promise<T>): Promise<T> {
    return this.session.on(this.handle, () => work(this.session.client));
  }

  /**
   * Runs `body` in the page with `inj` (the selector engine) and `args`;
   * installs the engine first where the document has none yet.
   */
  async inPage<T>(body: string, ...args: unknown[]): Promise<T> {
    // Only a body that waits is run as an async function: an element
    // reference inside a promise's value is not always sent back intact.
    const wrapped = /\bawait\b/.test(body) ? `return (async () => { ${body} })();` : body;
    const script = `const inj = window.__quibInjected;
      if (!inj) return ${JSON.stringify(MISSING)};
      let args = Array.from(arguments);
      ${wrapped}`;
    return this.command(async (client) => {
      let result = await client.executeScript(script, args as object[]);
      if (result === MISSING) {
        await client.executeScript(injectedScriptInstaller(), []);
        result = await client.executeScript(script, args as object[]);
      }
      return result as T;
    });
  }

  context(): WebKitContext {
    return this.browserContext;
  }

  locator(selector: string): WebKitLocator {
    return new WebKitLocator(this, selector);
  }
  getByRole(role: string, options?: RoleOptions): WebKitLocator {
    return new WebKitLocator(this, roleSelector(role, options));
  }
  getByText(text: string | RegExp, options?: { exact?: boolean }): WebKitLocator {
    return new WebKitLocator(this, `internal:text=${escapeText(text, !!options?.exact)}`);
  }
  getByLabel(text: string | RegExp, options?: { exact?: boolean }): WebKitLocator {
    return new WebKitLocator(this, `internal:label=${escapeText(text, !!options?.exact)}`);
  }

  async goto(url: string): Promise<{ status(): number; headers(): Record<string, string> }> {
    await this.command((client) => client.navigateTo(url));
    const headers = this.session.server.headersOf(url) ?? {};
    return { status: () => (headers['content-type'] ? 200 : 0), headers: () => headers };
  }

  async reload(): Promise<void> {
    await this.command((client) => client.refresh());
  }

  url(): Promise<string> {
    return this.command((client) => client.getUrl());
  }

  title(): Promise<string> {
    return this.command((client) => client.getTitle());
  }

  async evaluate<R, A>(fn: ((arg: A) => R | Promise<R>) | string, arg?: A): Promise<R> {
    if (typeof fn === 'string') throw new UnsupportedInWebKitGtk('evaluate() of a string');
    return this.command(
      (client) =>
        client.executeScript(`return (${fn.toString()}).call(null, arguments[0]);`, [
          (arg ?? null) as object,
        ]) as Promise<R>,
    );
  }

  async addInitScript(script: ((arg: unknown) => unknown) | { content: string } | string, arg?: unknown) {
    const source =
      typeof script === 'function'
        ? `(${script.toString()})(${arg === undefined ? '' : JSON.stringify(arg)});`
        : typeof script === 'string'
          ? script
          : script.content;
    this.session.server.addInitScript(source);
  }

  async route(url: string | RegExp, handler: (route: Route) => Promise<void> | void): Promise<void> {
    this.session.server.route(url, handler);
  }

  on(event: 'request', listener: (request: { url(): string; resourceType(): string }) => void): this {
    if (event !== 'request') throw new UnsupportedInWebKitGtk(`page.on('${String(event)}')`);
    this.session.server.onRequest((seen) =>
      listener({ url: () => seen.url, resourceType: () => seen.resourceType }),
    );
    return this;
  }

  /** Waits for the next document of this page to finish loading. */
  async waitForEvent(event: 'load', options: { timeout?: number } = {}): Promise<void> {
    if (event !== 'load') throw new UnsupportedInWebKitGtk(`waitForEvent('${String(event)}')`);
    const mark = `quib-${Date.now()}-${Math.random()}`;
    await this.command((client) => client.executeScript('window.__quibDocumentMark = arguments[0];', [mark]));
    const deadline = Date.now() + (options.timeout ?? 30_000);
    for (;;) {
      const state = await this.command((client) =>
        client.executeScript('return [window.__quibDocumentMark ?? null, document.readyState];', []),
      ).catch(() => null);
      if (state && state[0] !== mark && state[1] === 'complete') return;
      if (Date.now() > deadline) throw new Error(`Timed out waiting for the page to load again`);
      await sleep(100);
    }
  }

  waitForTimeout(ms: number): Promise<void> {
    return sleep(ms);
  }

  async addStyleTag(options: { url: string }): Promise<void> {
    await this.command((client) =>
      client.executeAsyncScript(
        `const [url, done] = arguments;
         const link = document.createElement('link');
         link.rel = 'stylesheet';
         link.href = url;
         link.onload = () => done(true);
         link.onerror = () => done(false);
         document.head.append(link);`,
        [options.url],
      ),
    );
  }

  /**
   * The whole window. A clip is not cut out (the driver has no image
   * library); these pictures are for people to look at, never compared.
   */
  async screenshot(options: { path?: string } = {}): Promise<Buffer> {
    const png = Buffer.from(await this.command((client) => client.takeScreenshot()), 'base64');
    if (options.path) writeFileSync(options.path, png);
    return png;
  }

  /** An HTTP client beside the page (Node-side, as Playwright's page.request is). */
  get request(): APIRequestContext {
    return this.browserContext.request;
  }

  /** Resizes the window so that the page gets `size`; MiniBrowser's own bars take the rest. */
  async setViewportSize(size: { width: number; height: number }): Promise<void> {
    await this.command(async (client) => {
      for (let attempt = 0; attempt < 3; attempt++) {
        const inner = (await client.executeScript('return [innerWidth, innerHeight];', [])) as [
          number,
          number,
        ];
        if (inner[0] === size.width && inner[1] === size.height) return;
        const outer = await client.getWindowRect();
        await client.setWindowRect(
          null,
          null,
          outer.width + size.width - inner[0],
          outer.height + size.height - inner[1],
        );
      }
      const inner = (await client.executeScript('return [innerWidth, innerHeight];', [])) as [number, number];
      if (inner[0] !== size.width || inner[1] !== size.height)
        throw new Error(`The page is ${inner.join(' × ')}, not ${size.width} × ${size.height}.`);
    });
  }

  async emulateMedia(): Promise<void> {
    throw new UnsupportedInWebKitGtk('emulateMedia()');
  }

  async close(): Promise<void> {
    await this.command((client) => client.closeWindow());
    this.session.forget(this.handle);
    this.browserContext.dropPage(this);
  }
}

export class WebKitKeyboard {
  constructor(private readonly page: WebKitPage) {}

  private perform(actions: KeyAction[]): Promise<void> {
    return this.page.command(async (client) => {
      await client.performActions([{ type: 'key', id: 'keyboard', actions }]);
      await client.releaseActions();
    });
  }

  press(combo: string): Promise<void> {
    return this.perform(chordActions(combo));
  }

  type(text: string): Promise<void> {
    return this.perform(
      [...text].flatMap((value) => [
        { type: 'keyDown' as const, value },
        { type: 'keyUp' as const, value },
      ]),
    );
  }
}

export class WebKitMouse {
  private x = 0;
  private y = 0;

  constructor(private readonly page: WebKitPage) {}

  async perform(actions: object[]): Promise<void> {
    const start = { type: 'pointerMove', duration: 0, origin: 'viewport', x: this.x, y: this.y };
    await this.page.command(async (client) => {
      await client.performActions([
        { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [start, ...actions] },
      ]);
    });
  }

  async move(x: number, y: number): Promise<void> {
    this.x = Math.round(x);
    this.y = Math.round(y);
    await this.perform([]);
  }
  down(): Promise<void> {
    return this.perform([{ type: 'pointerDown', button: 0 }]);
  }
  up(): Promise<void> {
    return this.perform([{ type: 'pointerUp', button: 0 }]);
  }
}

/** Playwright's fake clock, installed in every new document of the session. */
export class WebKitClock {
  private installed = false;

  constructor(private readonly page: WebKitPage) {}

  async install(): Promise<void> {
    if (this.installed) return;
    this.installed = true;
    this.page.session.server.addInitScript(clockInstaller());
  }

  async fastForward(ms: number): Promise<void> {
    if (!this.installed) throw new Error('clock.install() first');
    await this.page.command((client) =>
      client.executeScript('return globalThis.__pwClock.controller.fastForward(arguments[0]);', [ms]),
    );
  }

  async runFor(ms: number): Promise<void> {
    if (!this.installed) throw new Error('clock.install() first');
    await this.page.command((client) =>
      client.executeScript('return globalThis.__pwClock.controller.runFor(arguments[0]);', [ms]),
    );
  }
}

export class WebKitContext {
  private readonly open: WebKitPage[] = [];

  constructor(
    readonly session: WebKitSession,
    readonly request: APIRequestContext,
  ) {}

  static async create(session: WebKitSession): Promise<WebKitContext> {
    return new WebKitContext(session, await apiRequest.newContext());
  }

  adopt(handle: string): WebKitPage {
    const page = new WebKitPage(this.session, handle, this);
    this.open.push(page);
    return page;
  }

  async dispose(): Promise<void> {
    await this.request.dispose();
  }

  pages(): WebKitPage[] {
    return [...this.open];
  }

  dropPage(page: WebKitPage): void {
    const at = this.open.indexOf(page);
    if (at >= 0) this.open.splice(at, 1);
  }

  /**
   * A window the page opens itself (window.open): the first window handle
   * that was not there when this was called.
   */
  waitForEvent(event: 'page', options: { timeout?: number } = {}): Promise<WebKitPage> {
    if (event !== 'page') throw new UnsupportedInWebKitGtk(`context.waitForEvent('${String(event)}')`);
    const known = new Set(this.open.map((page) => page.handle));
    const deadline = Date.now() + (options.timeout ?? 30_000);
    const look = async (): Promise<WebKitPage> => {
      const handles = await this.session.run((client) => client.getWindowHandles());
      const opened = handles.find((handle) => !known.has(handle));
      if (opened) return this.adopt(opened);
      if (Date.now() > deadline) throw new Error('No new window opened');
      await sleep(200);
      return look();
    };
    return look();
  }

  async newPage(): Promise<WebKitPage> {
    const { handle } = await this.session.run((client) => client.createWindow('window'));
    const page = this.adopt(handle);
    await page.goto('about:blank');
    return page;
  }
}
