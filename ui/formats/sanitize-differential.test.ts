// @vitest-environment jsdom
import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, it } from 'vitest';
import { bookCases, expectSameAsDom, markupCases } from './sanitize-differential.cases';

const CORPUS = resolve(__dirname, '../../../shared/corpus');
const books = existsSync(resolve(CORPUS, 'MANIFEST.tsv'))
  ? readFileSync(resolve(CORPUS, 'MANIFEST.tsv'), 'utf8')
      .split('\n')
      .slice(1)
      .map((line) => line.split('\t'))
      .filter(([path, format, expected]) => path && format === 'epub' && expected === 'import')
      .map(([path]) => path as string)
  : [];

describe('sanitiser markup matches the engine serialising the same nodes', () => {
  it('for hostile and awkward markup', () => {
    for (const [markup, resolvers] of markupCases()) expectSameAsDom(markup, resolvers);
  });

  it.each(books)('for every page of %s', async (path) => {
    for (const [markup, resolvers] of await bookCases(new Uint8Array(readFileSync(resolve(CORPUS, path)))))
      expectSameAsDom(markup, resolvers);
  });
});
