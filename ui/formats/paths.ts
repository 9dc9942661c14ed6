import { fail, MSG } from './errors';

const SCHEME = /^[A-Za-z0-9+.-]+:/;
const CONTROL = /[\u0000-\u001f\u007f]/;

export function directoryOf(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
}

function percentDecode(part: string): string {
  try {
    return decodeURIComponent(part);
  } catch {
    return fail(MSG.bookPath);
  }
}

/** The fragment after `#`, percent-decoded where it can be, else as written. */
export function fragmentOf(reference: string): string {
  const hash = reference.indexOf('#');
  if (hash < 0) return '';
  const raw = reference.slice(hash + 1);
  try {
    return decodeURIComponent(raw);
  } catch {
    return raw;
  }
}

/**
 * Resolves a reference inside a book against the folder of the file holding it.
 * Only archive-internal paths come out: anything that could reach outside the
 * book (schemes, absolute paths, escapes above the root) is refused, so nothing
 * is ever fetched.
 */
export function resolveResourcePath(fromFile: string, reference: string): string {
  if (reference === '' || SCHEME.test(reference) || reference.startsWith('/')) fail(MSG.externalResource);
  if (reference.includes('\\') || CONTROL.test(reference)) fail(MSG.externalResource);
  const hash = reference.indexOf('#');
  const pathPart = hash < 0 ? reference : reference.slice(0, hash);
  const out = directoryOf(fromFile)
    .split('/')
    .filter((s) => s !== '');
  for (const segment of percentDecode(pathPart).split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') {
      if (out.length === 0) fail(MSG.bookPath);
      out.pop();
    } else out.push(segment);
  }
  return out.join('/');
}
