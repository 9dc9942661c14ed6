// Page side of the hostile-file figures: archives that lie about their sizes
// (each once as it is, inflated on the page, and once padded past the size
// from which a worker inflates it) and Markdown nested 100,000 deep, each
// refused through the converter as an import would refuse it.
import { convertBook } from '../../ui/formats';
import { WORKER_FROM_BYTES } from '../../ui/formats/book';
import { zipBombs } from '../../ui/formats/fixtures';

export interface Bomb {
  name: string;
  bytes: number;
  path: 'page' | 'worker';
}

export interface Refusal {
  ms: number;
  message: string;
}

interface Built {
  name: string;
  data: Uint8Array;
  extension: string;
}

let built: Built[] | undefined;

function bombs(): Built[] {
  built ??= [
    ...zipBombs().map(({ name, bytes }) => ({ name, data: bytes, extension: 'epub' })),
    ...zipBombs(WORKER_FROM_BYTES).map(({ name, bytes }) => ({ name, data: bytes, extension: 'epub' })),
    {
      name: 'Markdown nested 100,000 quotes deep',
      data: new TextEncoder().encode('>'.repeat(100_000) + ' deep'),
      extension: 'md',
    },
  ];
  return built;
}

export function listBombs(): Bomb[] {
  return bombs().map(({ name, data, extension }) => ({
    name,
    bytes: data.length,
    path: extension !== 'md' && data.length >= WORKER_FROM_BYTES ? 'worker' : 'page',
  }));
}

export async function refuseBomb(index: number): Promise<Refusal> {
  const bomb = bombs()[index];
  if (!bomb) throw new Error(`no bomb ${index}`);
  const started = performance.now();
  const message = await convertBook(bomb.data, bomb.extension).then(
    () => 'imported',
    (error: unknown) => (error instanceof Error ? error.message : String(error)),
  );
  return { ms: performance.now() - started, message };
}
