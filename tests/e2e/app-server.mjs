// Answers requests for the built interface the way the host serves its
// embedded assets: every file with its MIME type, the content security policy
// as a header on HTML, and a plain 404 for anything else (no fallback to the
// index page, so a wrong path shows up as an error in the tests). Used by the
// stand-alone server (serve.mjs) and by the WebKitGTK suite's own server.
import { createReadStream, readFileSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = fileURLToPath(new URL('../..', import.meta.url));

export const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.map': 'application/json',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.otf': 'font/otf',
  '.pfb': 'application/octet-stream',
  '.bcmap': 'application/octet-stream',
  '.txt': 'text/plain; charset=utf-8',
  '.md': 'text/markdown; charset=utf-8',
};

/** The policy the host sends with every page. */
export const csp = readFileSync(join(repo, 'config/csp.txt'), 'utf8').trim();

/** The file a request path names inside the root, or null when it names none. */
function fileFor(root, pathname) {
  let decoded;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  const relative = decoded === '/' ? 'index.html' : decoded.replace(/^\/+/, '');
  const file = resolve(root, relative);
  return file === root || !file.startsWith(root + sep) ? null : file;
}

export function refuse(response, status, text) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
  response.end(text);
}

/**
 * A request handler serving `root` (relative to the repository, or absolute).
 * `rewriteHtml`, when given, may change the text of every HTML page served.
 */
export function appRequestHandler({ root: rootOption = 'dist', rewriteHtml } = {}) {
  const root = resolve(repo, rootOption);
  return async (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      refuse(response, 405, 'Method not allowed');
      return;
    }
    // A proxy request names the whole address; a direct one only the path.
    const file = fileFor(root, new URL(request.url ?? '/', 'http://serve.invalid').pathname);
    const info = file ? await stat(file).catch(() => null) : null;
    if (!file || !info?.isFile()) {
      refuse(response, 404, 'Not found');
      return;
    }
    const type = MIME[extname(file).toLowerCase()] ?? 'application/octet-stream';
    const headers = {
      'Content-Type': type,
      'Cache-Control': 'no-store',
      'X-Content-Type-Options': 'nosniff',
    };
    const html = type.startsWith('text/html');
    if (html) headers['Content-Security-Policy'] = csp;
    if (html && rewriteHtml) {
      const body = Buffer.from(rewriteHtml(await readFile(file, 'utf8')));
      headers['Content-Length'] = String(body.length);
      response.writeHead(200, headers);
      response.end(request.method === 'HEAD' ? undefined : body);
      return;
    }
    headers['Content-Length'] = String(info.size);
    response.writeHead(200, headers);
    if (request.method === 'HEAD') {
      response.end();
      return;
    }
    createReadStream(file).pipe(response);
  };
}
