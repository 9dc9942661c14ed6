// Character maps and standard fonts for the PDFs a cover worker draws, fetched
// once by the worker and kept for every later cover. The PDF library fetches
// them again for each document it opens, and in WebKitGTK a worker's fetch
// waits on the window's thread, which is busy drawing the library just then:
// 90–240 ms per file was measured on the first screen of covers. Only our own
// files are held (the two folders the options name), so the cache never grows
// past the size of those folders.
import { documentOptions } from './pdf-limits';

type Folder = 'cMapUrl' | 'standardFontDataUrl';

const held = new Map<string, Promise<Uint8Array>>();

function ownFile(url: string): Promise<Uint8Array> {
  let data = held.get(url);
  if (!data) {
    data = fetch(url).then(async (response) => {
      if (!response.ok) throw new Error(`Could not load ${url} (${response.status})`);
      return new Uint8Array(await response.arrayBuffer());
    });
    // A failed fetch is tried again by the next document.
    data.catch(() => {
      if (held.get(url) === data) held.delete(url);
    });
    held.set(url, data);
  }
  return data;
}

/** The PDF library's binary-data factory (its `BinaryDataFactory` option, with `useWorkerFetch: false`). */
export class CachedBinaryDataFactory {
  private readonly folders: Record<Folder, string | null>;

  constructor(folders: { cMapUrl?: string | null; standardFontDataUrl?: string | null }) {
    this.folders = {
      cMapUrl: folders.cMapUrl ?? null,
      standardFontDataUrl: folders.standardFontDataUrl ?? null,
    };
  }

  async fetch({ kind, filename }: { kind: string; filename: string }): Promise<Uint8Array> {
    const folder = kind === 'cMapUrl' || kind === 'standardFontDataUrl' ? this.folders[kind] : null;
    if (!folder) throw new Error(`No ${kind} files are served to covers`);
    // Each document gets a copy of its own: the library may keep or hand on what it is given.
    return (await ownFile(`${folder}${filename}`)).slice();
  }
}

/**
 * Fetches ahead, while the PDF library loads, the standard fonts most PDFs
 * name without embedding them (Helvetica and Arial, Times).
 */
export function prefetchCommonFonts(origin = globalThis.location.origin): void {
  const { standardFontDataUrl } = documentOptions(origin);
  for (const file of ['LiberationSans-Regular.ttf', 'FoxitSerif.pfb'])
    ownFile(`${standardFontDataUrl}${file}`).catch(() => undefined);
}
