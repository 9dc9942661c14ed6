// Every non-PDF book of the shared sample corpus, imported through the real
// converters in the real engine: the title and section count it must give, or
// the exact sentence it must be refused with. (PDFs: pdf-corpus.browser.test.ts.)
import { describe, expect, it } from 'vitest';
import { convertBook } from '../../formats';
import { importBook, type BookImportArgs } from './import-book';
import { corpusFile, corpusRows, detailFacts } from '../../formats/testing/corpus.browser';
import { withChanges } from '../../formats/testing/corpus-changes';

const corpus = await corpusRows();
if ('unavailable' in corpus) console.warn(`Import corpus test skipped: ${corpus.unavailable}.`);
const all = 'rows' in corpus ? corpus.rows.filter((row) => row.format !== 'pdf') : undefined;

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
    const want = withChanges(path, detailFacts(detail));
    if (want.title !== undefined) expect(imports[0]?.title).toBe(want.title);
    if (want.sections !== undefined) expect(imports[0]?.details.pages).toBe(want.sections);
  });
});
