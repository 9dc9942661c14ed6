// The real-world corpus in the real engine: Chromium's own XML and HTML
// parsers and the worker path decide here, as they will for a user.
import { describe, expect, it } from 'vitest';
import { convertBook } from './book';
import { ConvertError } from './errors';
import { corpusBytes, corpusRows, detailFacts } from './testing/corpus.browser';
import { withChanges } from './testing/corpus-changes';

const NOT_HERE = new Set(['pdf']);

const corpus = await corpusRows();
if ('unavailable' in corpus) console.warn(`Conversion corpus test skipped: ${corpus.unavailable}.`);
const table = 'rows' in corpus ? corpus.rows.filter((row) => !NOT_HERE.has(row.format)) : undefined;

describe.skipIf(!table)('conversion corpus in the real engine', () => {
  it.each(table ?? [])('$path: $expected', async ({ path, format, expected, detail }) => {
    const outcome = await convertBook(await corpusBytes(path), format).then(
      (doc) => ({ doc, error: undefined }),
      (error: unknown) => ({ doc: undefined, error }),
    );
    if (expected === 'refuse') {
      expect(outcome.error).toBeInstanceOf(ConvertError);
      expect((outcome.error as ConvertError).cause).toBeUndefined();
      if (detail !== '*') expect((outcome.error as Error).message).toBe(detail);
      return;
    }
    if (!outcome.doc) throw outcome.error;
    const want = withChanges(path, detailFacts(detail));
    const name = path.slice(path.lastIndexOf('/') + 1).replace(/\.[^.]*$/, '');
    expect(outcome.doc.format).toBe(want.format);
    if (want.sections) expect(outcome.doc.sections).toHaveLength(Number(want.sections));
    if (want.title) expect(outcome.doc.title ?? name).toBe(want.title);
  });
});
