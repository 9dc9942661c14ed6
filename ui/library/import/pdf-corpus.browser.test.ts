// Every PDF of the shared sample corpus, imported through the real PDF module
// in the real engine: the page count and title it must give, or the exact
// sentence it must be refused with.
import { describe, expect, it } from 'vitest';
import { importBook, type BookImportArgs } from './import-book';
import { corpusFile, corpusRows, detailFacts } from '../../formats/testing/corpus.browser';

const corpus = await corpusRows();
if ('unavailable' in corpus) console.warn(`PDF corpus test skipped: ${corpus.unavailable}.`);
const rows = 'rows' in corpus ? corpus.rows.filter((row) => row.format === 'pdf') : undefined;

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
    const want = detailFacts(detail);
    expect(imports[0]?.details.pages).toBe(want.pages);
    expect(imports[0]?.title).toBe(want.title);
  });
});
