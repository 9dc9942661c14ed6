// Every non-PDF book of the shared sample corpus, imported through the real
// converters in the real engine: the title and section count it must give, or
// the exact sentence it must be refused with. (PDFs: ../pdf/corpus.browser.test.ts.)
import { commands } from 'vitest/browser';
import { describe, expect, it } from 'vitest';
import { convertBook } from '../convert';
import { COMIC_ARCHIVE_EXTENSIONS, KINDLE_EXTENSIONS, readerFor } from '../convert/readers';
import { importBook, type BookImportArgs } from './importBook';

const CORPUS = '../shared/corpus';

interface Row {
  path: string;
  format: string;
  expected: string;
  detail: string;
}

let unavailable = '';

async function rows(): Promise<Row[] | null> {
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
    .filter((cols) => cols.length > 3 && cols[1] !== 'pdf')
    .map(([path = '', format = '', expected = '', detail = '']) => ({ path, format, expected, detail }));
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

const external: readonly string[] = [...COMIC_ARCHIVE_EXTENSIONS, ...KINDLE_EXTENSIONS];
/** Comic archives and Kindle books need their readers registered with the converter. */
const readable = (row: Row) => !external.includes(row.format) || readerFor(row.format) !== undefined;

const listed = await rows();
if (!listed) console.warn(`Import corpus test skipped: cannot read ${CORPUS}/MANIFEST.tsv (${unavailable}).`);
const all = listed?.filter(readable);
const waiting = (listed?.length ?? 0) - (all?.length ?? 0);
if (waiting > 0)
  console.warn(`Import corpus test: ${waiting} comic-archive and Kindle rows wait for their readers.`);

describe.skipIf(!all)('import of the sample corpus', () => {
  it.each(all ?? [])('$path: $expected $detail', async ({ path, expected, detail }) => {
    const imports: BookImportArgs[] = [];
    const outcome = importBook(await corpusFile(path), {
      attachments: () => [],
      dispatch: async (_op, args) => void imports.push(args),
      convertBook,
    });
    if (expected === 'refuse') {
      if (detail === '*') await expect(outcome).rejects.toThrow();
      else await expect(outcome).rejects.toThrow(detail);
      return;
    }
    await outcome;
    const want = fields(detail);
    if (want.title !== undefined) expect(imports[0]?.title).toBe(want.title);
    if (want.sections !== undefined) expect(imports[0]?.details.pages).toBe(want.sections);
  });
});
