// Every non-PDF book of the shared sample corpus, imported through the real
// converters in the real engine: the title and section count it must give, or
// the exact sentence it must be refused with. (PDFs: pdf-corpus.browser.test.ts.)
import { describe, expect, it } from 'vitest';
import { convertBook } from '../../formats';
import { KINDLE_EXTENSIONS } from '../../formats/book-files';
import { importBook, type BookImportArgs } from './import-book';
import { corpusFile, corpusRows, detailFacts, type CorpusRow } from '../../formats/testing/corpus.browser';

/** Kindle books wait for their reader. */
const readable = (row: CorpusRow) => !KINDLE_EXTENSIONS.has(row.format);

const corpus = await corpusRows();
if ('unavailable' in corpus) console.warn(`Import corpus test skipped: ${corpus.unavailable}.`);
const listed = 'rows' in corpus ? corpus.rows.filter((row) => row.format !== 'pdf') : undefined;
const all = listed?.filter(readable);
const waiting = (listed?.length ?? 0) - (all?.length ?? 0);
if (waiting > 0) console.warn(`Import corpus test: ${waiting} Kindle rows wait for their reader.`);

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
    const want = detailFacts(detail);
    if (want.title !== undefined) expect(imports[0]?.title).toBe(want.title);
    if (want.sections !== undefined) expect(imports[0]?.details.pages).toBe(want.sections);
  });
});
