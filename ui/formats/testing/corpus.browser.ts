// The shared sample corpus as the real-engine tests read it: the manifest's
// rows, the facts of an `import` row's detail column, and a file's bytes.
// The folder sits beside the project, not inside it, so every reader allows
// for it being absent and says why.
import { commands } from 'vitest/browser';
import { expectedDetail } from './corpus-changes';

export const CORPUS = '../shared/corpus';

export interface CorpusRow {
  path: string;
  format: string;
  expected: string;
  detail: string;
}

/** The manifest's rows, or the reason the corpus cannot be read. */
export async function corpusRows(): Promise<{ rows: CorpusRow[] } | { unavailable: string }> {
  let manifest: string;
  try {
    manifest = await commands.readFile(`${CORPUS}/MANIFEST.tsv`);
  } catch (error) {
    return {
      unavailable: `cannot read ${CORPUS}/MANIFEST.tsv (${error instanceof Error ? error.message : String(error)})`,
    };
  }
  const rows = manifest
    .split('\n')
    .slice(1)
    .filter((line) => line.trim())
    .map((line) => line.split('\t'))
    .map(([path = '', format = '', expected = '', detail = '']) => ({
      path,
      format,
      expected,
      detail: expectedDetail(path, detail),
    }));
  return { rows };
}

/** `format=EPUB; sections=3; title=…` as a record of its facts. */
export function detailFacts(detail: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const part of detail.split('; ')) {
    const eq = part.indexOf('=');
    if (eq > 0) out[part.slice(0, eq)] = part.slice(eq + 1);
  }
  return out;
}

export async function corpusBytes(path: string): Promise<Uint8Array<ArrayBuffer>> {
  const base64 = await commands.readFile(`${CORPUS}/${path}`, { encoding: 'base64' });
  return Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
}

export async function corpusFile(path: string): Promise<File> {
  return new File([await corpusBytes(path)], path.slice(path.lastIndexOf('/') + 1));
}
