import type { ZipFiles } from './zip';
import { resolveResourcePath } from './paths';
import { acceptDataUrl, imageDataUrl } from './sniff';

/**
 * Image resolver for archive books: inline data URLs that really are images, or
 * archive entries next to the referring file. Anything else gives no image.
 * Pass one `cache` for a whole book so a picture used by many chapters is
 * encoded once.
 */
export function archiveImages(
  files: ZipFiles,
  fromFile: string,
  cache = new Map<string, string | undefined>(),
): (source: string) => string | undefined {
  return (source) => {
    if (source.trim().toLowerCase().startsWith('data:')) return acceptDataUrl(source.trim());
    const path = resolveResourcePath(fromFile, source.trim());
    if (cache.has(path)) return cache.get(path);
    const bytes = files.get(path);
    const url = bytes && imageDataUrl(bytes);
    cache.set(path, url);
    return url;
  };
}
