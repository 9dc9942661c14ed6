// The WebKitGTK suite's server, one per worker. MiniBrowser sends every
// request of its session here as to an HTTP proxy, so http://kavra.localhost
// (the HTTP form of the application origin) and http://127.0.0.1:<port> reach
// the same built interface, as under Chromium's host-resolver rule. Since the
// server lives in the worker, it also does for a test what Playwright does
// inside Chromium: routes, scripts run at document start, the request log, and
// the page's error reports.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import { appRequestHandler, refuse } from '../../app-server.mjs';

export interface SeenRequest {
  url: string;
  /** The kind of load, from the engine's Sec-Fetch-Dest header ("script", "document", …). */
  resourceType: string;
}

export interface RouteRequest {
  url(): string;
  resourceType(): string;
}

export interface Route {
  request(): RouteRequest;
  fulfill(options: { status?: number; contentType?: string; body?: string | Buffer }): Promise<void>;
  abort(errorCode?: string): Promise<void>;
  continue(): Promise<void>;
}

type RouteHandler = (route: Route) => Promise<void> | void;

const INIT_PATH = '/__quib-e2e__/init.js';
const REPORT_PATH = '/__quib-e2e__/report';

/** Turns a Playwright-style URL glob into a regular expression. */
function globToRegExp(glob: string): RegExp {
  let source = '';
  for (let i = 0; i < glob.length; i++) {
    const c = glob[i]!;
    if (c === '*' && glob[i + 1] === '*') {
      source += '.*';
      i++;
    } else if (c === '*') source += '[^/]*';
    else if (c === '?') source += '.';
    else source += c.replace(/[.+^${}()|[\]\\]/g, '\\$&');
  }
  return new RegExp(`^${source}$`);
}

/** Fetch-metadata destinations named as Playwright names resource types. */
function resourceTypeOf(request: IncomingMessage): string {
  const dest = String(request.headers['sec-fetch-dest'] ?? '');
  const types: Record<string, string> = {
    document: 'document',
    script: 'script',
    style: 'stylesheet',
    image: 'image',
    font: 'font',
    worker: 'script',
    empty: 'fetch',
  };
  return types[dest] ?? 'other';
}

export class TestServer {
  readonly port: number;
  private readonly server: Server;
  private routes: Array<{ match: (url: string) => boolean; handler: RouteHandler }> = [];
  private initScripts: string[] = [];
  private requestListeners: Array<(request: SeenRequest) => void> = [];
  private documentHeaders = new Map<string, Record<string, string>>();
  /** Errors the pages reported, and failed loads, since the last reset. */
  readonly problems: string[] = [];

  private constructor(server: Server, port: number) {
    this.server = server;
    this.port = port;
  }

  static async start(): Promise<TestServer> {
    let instance: TestServer | null = null;
    const server = createServer((request, response) => {
      instance?.handle(request, response).catch((error: unknown) => {
        instance?.problems.push(`server: ${error instanceof Error ? error.message : String(error)}`);
        if (!response.headersSent) refuse(response, 500, 'Server error');
        else response.destroy();
      });
    });
    const port = await new Promise<number>((resolve, reject) => {
      server.once('error', reject);
      server.listen(0, '127.0.0.1', () => {
        const address = server.address();
        if (typeof address === 'object' && address) resolve(address.port);
        else reject(new Error('the test server has no port'));
      });
    });
    instance = new TestServer(server, port);
    return instance;
  }

  get origin(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  /** Forgets everything a test set up; called between tests. */
  reset(): void {
    this.routes = [];
    this.initScripts = [];
    this.requestListeners = [];
    this.documentHeaders.clear();
    this.problems.length = 0;
  }

  route(url: string | RegExp, handler: RouteHandler): void {
    const re = typeof url === 'string' ? globToRegExp(url) : url;
    // The route added last is asked first, as in Playwright.
    this.routes.unshift({ match: (u) => re.test(u), handler });
  }

  addInitScript(source: string): void {
    this.initScripts.push(source);
  }

  onRequest(listener: (request: SeenRequest) => void): void {
    this.requestListeners.push(listener);
  }

  /** The response headers of the last page load of `url`. */
  headersOf(url: string): Record<string, string> | undefined {
    return this.documentHeaders.get(url);
  }

  close(): Promise<void> {
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }

  private readonly serve = appRequestHandler({
    // A classic script at the top of every page runs before the page's own
    // module scripts, as a script added at document start would.
    rewriteHtml: (html) =>
      this.initScripts.length === 0
        ? html
        : html.replace(/<head[^>]*>/i, `$&<script src="${INIT_PATH}"></script>`),
  });

  private async handle(request: IncomingMessage, response: ServerResponse): Promise<void> {
    const url = absoluteUrl(request);
    const path = new URL(url).pathname;
    if (path === REPORT_PATH && request.method === 'POST') {
      const chunks: Buffer[] = [];
      for await (const chunk of request) chunks.push(chunk as Buffer);
      this.problems.push(Buffer.concat(chunks).toString('utf8'));
      response.writeHead(204).end();
      return;
    }
    if (path === INIT_PATH) {
      const body = this.initScripts.map((source) => `try {\n${source}\n} catch (e) { console.error(e); }`);
      response.writeHead(200, {
        'Content-Type': 'text/javascript; charset=utf-8',
        'Cache-Control': 'no-store',
      });
      response.end(body.join('\n;\n'));
      return;
    }
    // The engine's own request for an icon, which no page of ours asks for.
    if (path === '/favicon.ico') {
      refuse(response, 404, 'Not found');
      return;
    }
    const seen: SeenRequest = { url, resourceType: resourceTypeOf(request) };
    for (const listener of this.requestListeners) listener(seen);
    if (seen.resourceType === 'document') {
      // Headers given to writeHead are not kept by the response; note them on the way.
      const writeHead = response.writeHead.bind(response) as (...args: unknown[]) => ServerResponse;
      response.writeHead = ((status: number, headers?: Record<string, string>) => {
        const lower: Record<string, string> = {};
        for (const [name, value] of Object.entries(headers ?? {})) lower[name.toLowerCase()] = String(value);
        this.documentHeaders.set(url, lower);
        return writeHead(status, headers);
      }) as typeof response.writeHead;
    }
    // Only the browser's loads count as the page's: they come as proxy
    // requests, naming the whole address. The test's own HTTP client does not.
    const fromBrowser = /^https?:\/\//.test(request.url ?? '');
    response.on('finish', () => {
      if (fromBrowser && response.statusCode >= 400)
        this.problems.push(`HTTP ${response.statusCode}: ${url}`);
    });

    for (const { match, handler } of this.routes) {
      if (!match(url)) continue;
      let settled: 'continue' | 'done' | null = null;
      const route: Route = {
        request: () => ({ url: () => seen.url, resourceType: () => seen.resourceType }),
        fulfill: async ({ status = 200, contentType = 'text/plain', body = '' }) => {
          settled = 'done';
          const bytes = Buffer.from(
            contentType.startsWith('text/html') && this.initScripts.length > 0
              ? String(body).replace(/<head[^>]*>|^/i, (m) => `${m}<script src="${INIT_PATH}"></script>`)
              : body,
          );
          response.writeHead(status, { 'Content-Type': contentType, 'Content-Length': String(bytes.length) });
          response.end(bytes);
        },
        abort: async () => {
          settled = 'done';
          this.problems.push(`failed: ${url} (aborted by the test)`);
          response.destroy();
        },
        continue: async () => {
          settled = 'continue';
        },
      };
      await handler(route);
      if (settled === 'done') return;
      if (settled === 'continue') break;
      throw new Error(`the route for ${url} neither fulfilled, aborted nor continued the request`);
    }
    await this.serve(request, response);
  }
}

function absoluteUrl(request: IncomingMessage): string {
  const raw = request.url ?? '/';
  if (/^https?:\/\//.test(raw)) return raw;
  return `http://${request.headers.host ?? '127.0.0.1'}${raw}`;
}

/**
 * Page script run first in every document: reports console errors, uncaught
 * errors and refusals of the content security policy to the server, as the
 * Chromium run's console watch sees them.
 */
export const ERROR_REPORTER = `(() => {
  const report = (text) => {
    try { navigator.sendBeacon(${JSON.stringify(REPORT_PATH)}, new Blob([text], { type: 'text/plain' })); } catch {}
  };
  const show = (value) => value instanceof Error ? value.message : String(value);
  const original = console.error.bind(console);
  console.error = (...args) => { report('console: ' + args.map(show).join(' ')); original(...args); };
  window.addEventListener('error', (event) => report('uncaught: ' + (event.error ? show(event.error) : event.message)));
  window.addEventListener('unhandledrejection', (event) => report('uncaught: ' + show(event.reason)));
  document.addEventListener('securitypolicyviolation', (event) => {
    report('CSP violation: ' + event.violatedDirective + ' blocked ' + (event.blockedURI || 'inline'));
  });
})();`;
