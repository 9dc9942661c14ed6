// Page side of the conversion benchmark: converts one corpus book per call,
// with this system's converter or with foliate-js for comparison, and keeps
// the result alive until the next call so the runner can weigh it.
import { makeBook } from 'foliate-js/view.js';
import { convertBook } from '../../ui/formats';
import { watchLongest, LONGEST_KIND } from '../long-task';
import { type Bomb, listBombs, type Refusal, refuseBomb } from './bombs';
// The converter as it stood at an earlier commit (`--before REV`); without
// that option this is the current converter again and is never run.
import { convertBook as convertBookBefore } from 'convert-before';

export interface RunResult {
  ms: number;
  sections: number;
  textChars: number;
  /** Longest main-thread task seen during the run (the page's responsiveness; see long-task.ts). */
  longestTaskMs: number;
}

type Engine = 'ours' | 'before' | 'foliate';

interface FoliateSection {
  createDocument?: () => Promise<Document | null | undefined> | Document | null | undefined;
}

declare global {
  interface Window {
    __convertBench: (path: string, engine: Engine) => Promise<RunResult>;
    __convertBenchDrop: () => void;
    __longestKind: 'task' | 'stall';
    __bombs: () => Bomb[];
    __refuseBomb: (index: number) => Promise<Refusal & { longestTaskMs: number }>;
  }
}

const cache = new Map<string, Uint8Array>();
// Holds the last result so its memory counts until the runner drops it.
const held: { value: unknown } = { value: null };

async function bytesOf(path: string): Promise<Uint8Array> {
  const known = cache.get(path);
  if (known) return known;
  const response = await fetch(`/corpus/${path}`);
  if (!response.ok) throw new Error(`cannot fetch ${path}: ${response.status}`);
  const bytes = new Uint8Array(await response.arrayBuffer());
  cache.set(path, bytes);
  return bytes;
}

async function ours(
  bytes: Uint8Array,
  extension: string,
  convert: typeof convertBook,
): Promise<Omit<RunResult, 'longestTaskMs'>> {
  const started = performance.now();
  const doc = await convert(bytes, extension);
  const ms = performance.now() - started;
  held.value = doc;
  return {
    ms,
    sections: doc.sections.length,
    textChars: doc.sections.reduce((n, s) => n + s.text.length, 0),
  };
}

// foliate-js opens a book lazily; loading every section's document is what
// makes its work comparable to a complete book document.
async function foliate(bytes: Uint8Array, name: string): Promise<Omit<RunResult, 'longestTaskMs'>> {
  const started = performance.now();
  const book = (await makeBook(new File([bytes as BlobPart], name))) as { sections: FoliateSection[] };
  let textChars = 0;
  const docs: unknown[] = [];
  for (const section of book.sections) {
    const doc = await section.createDocument?.();
    textChars += doc?.body?.textContent?.length ?? doc?.documentElement?.textContent?.length ?? 0;
    docs.push(doc);
  }
  const ms = performance.now() - started;
  held.value = { book, docs };
  return { ms, sections: book.sections.length, textChars };
}

window.__convertBench = async (path, engine) => {
  held.value = null;
  const bytes = await bytesOf(path);
  const name = path.slice(path.lastIndexOf('/') + 1);
  const longest = watchLongest();
  const extension = name.slice(name.lastIndexOf('.') + 1);
  const result =
    engine === 'foliate'
      ? await foliate(bytes, name)
      : await ours(bytes, extension, engine === 'before' ? convertBookBefore : convertBook);
  return { ...result, longestTaskMs: await longest() };
};
window.__convertBenchDrop = () => {
  held.value = null;
};

window.__bombs = listBombs;
window.__refuseBomb = async (index) => {
  const longest = watchLongest();
  const refusal = await refuseBomb(index);
  return { ...refusal, longestTaskMs: await longest() };
};
window.__longestKind = LONGEST_KIND;

const status = document.getElementById('status');
if (status) status.textContent = 'ready';
