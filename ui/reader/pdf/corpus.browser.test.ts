// Every PDF of the shared sample corpus, imported through the real PDF module
// in the real engine: the page count and title it must give, or the exact
// sentence it must be refused with.
import { commands } from 'vitest/browser';
import { describe, expect, it } from 'vitest';
import { importBook, type BookImportArgs } from '../import/importBook';

const CORPUS = '../shared/corpus';

interface Row {
  path: string;
  expected: string;
  detail: string;
}

let unavailable = '';

async function pdfRows(): Promise<Row[] | null> {
  let manifest: string;
  try {
    manifest = await commands.readFile(`${CORPUS}/MANIFEST.tsv`);
  } catch (error) {
    unavailable = error instanceof Error ? error.message : String(error);
    return null;
  }
  return manifest
    .split('\n')
    .slice(1)
    .map((line) => line.split('\t'))
    .filter((cols) => cols[1] === 'pdf')
    .map(([path = '', , expected = '', detail = '']) => ({ path, expected, detail }));
}

function fields(detail: string): Record<string, string> {
  return Object.fromEntries(
    detail.split('; ').map((part) => {
      const eq = part.indexOf('=');
      return [part.slice(0, eq), part.slice(eq + 1)];
    }),
  );
}

async function corpusFile(path: string): Promise<File> {
  const base64 = await commands.readFile(`${CORPUS}/${path}`, { encoding: 'base64' });
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  return new File([bytes], path.slice(path.lastIndexOf('/') + 1));
}

const rows = await pdfRows();
if (!rows) console.warn(`PDF corpus test skipped: cannot read ${CORPUS}/MANIFEST.tsv (${unavailable}).`);

describe.skipIf(!rows)('PDF corpus', () => {
  it.each(rows ?? [])('$path: $expected $detail', async ({ path, expected, detail }) => {
    const file = await corpusFile(path);
    const imports: BookImportArgs[] = [];
    const outcome = importBook(file, {
      attachments: () => [],
      dispatch: async (_op, args) => {
        imports.push(args);
      },
      convertBook: () => Promise.reject(new Error('A PDF is never converted')),
    });
    if (expected === 'refuse') {
      await expect(outcome).rejects.toThrow(detail);
      return;
    }
    await outcome;
    const want = fields(detail);
    expect(imports[0]?.details.pages).toBe(want.pages);
    expect(imports[0]?.title).toBe(want.title);
  });
});
