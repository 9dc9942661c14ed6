// Page side of the worker decoding benchmark: decodes one comic archive or
// Kindle book per call through the same path import takes, and measures the
// start-up of a decoding worker on its own (a call on an empty archive or a
// book the parser rejects at once).
import { convertBook } from '../../ui/formats';
import { readComicArchive } from '../../ui/formats/archive/read';
import { png, tar } from '../../ui/formats/fixtures';
import { readKindle } from '../../ui/formats/kindle/read';
import { watchLongest, LONGEST_KIND } from '../long-task';

export interface DecodeRun {
  ms: number;
  sections: number;
  longestTaskMs: number;
}

declare global {
  interface Window {
    __decodeBench: (source: string, format: string) => Promise<DecodeRun>;
    __startupBench: (kind: 'archive' | 'kindle') => Promise<number>;
    __decodeBenchDrop: () => void;
    __longestKind: 'task' | 'stall';
  }
}

const cache = new Map<string, Uint8Array>();
const held: { value: unknown } = { value: null };

/** A tar comic of about 30 MiB: 60 pages of half a mebibyte. */
function largeComic(): Uint8Array {
  let seed = 7;
  const pages = Array.from({ length: 60 }, (_, i) => {
    const page = new Uint8Array(524_288);
    for (let j = 0; j < page.length; j++) {
      seed = (seed * 1_103_515_245 + 12_345) >>> 0;
      page[j] = seed >>> 24;
    }
    page.set(png(1200, 1800));
    return { name: `Large comic/page ${i + 1}.png`, content: page };
  });
  return tar(pages);
}

async function bytesOf(source: string): Promise<Uint8Array> {
  const known = cache.get(source);
  if (known) return known;
  let bytes: Uint8Array;
  if (source === 'synthetic:30MiB.cbt') bytes = largeComic();
  else {
    const response = await fetch(`/corpus/${source}`);
    if (!response.ok) throw new Error(`cannot fetch ${source}: ${response.status}`);
    bytes = new Uint8Array(await response.arrayBuffer());
  }
  cache.set(source, bytes);
  return bytes;
}

window.__decodeBench = async (source, format) => {
  const bytes = await bytesOf(source);
  const longest = watchLongest();
  const started = performance.now();
  // The synthetic archive is larger than a book file may be; it goes to the
  // archive reader and the page builder directly, as import would.
  let sections: number;
  if (source.startsWith('synthetic:')) {
    const files = await readComicArchive(bytes);
    const { buildComicBook } = await import('../../ui/formats/comic');
    const doc = await buildComicBook(files, 'CBT');
    held.value = doc;
    sections = doc.sections.length;
  } else {
    const doc = await convertBook(bytes, format);
    held.value = doc;
    sections = doc.sections.length;
  }
  const ms = performance.now() - started;
  return { ms, sections, longestTaskMs: await longest() };
};

// The smallest input each worker answers: an empty archive, and a record
// database whose one book header holds no text (the parser fails on it at once).
function emptyKindle(): Uint8Array {
  const bytes = new Uint8Array(78 + 8 + 256);
  const data = new DataView(bytes.buffer);
  data.setUint16(76, 1);
  data.setUint32(78, 86);
  bytes.set([0x4d, 0x4f, 0x42, 0x49], 86 + 16);
  data.setUint32(86 + 20, 232);
  data.setUint32(86 + 36, 6);
  return bytes;
}

window.__startupBench = async (kind) => {
  const started = performance.now();
  if (kind === 'archive') await readComicArchive(tar([]));
  else await readKindle(emptyKindle()).catch(() => undefined);
  return performance.now() - started;
};

window.__decodeBenchDrop = () => {
  held.value = null;
};

window.__longestKind = LONGEST_KIND;
document.getElementById('status')!.textContent = 'ready';
