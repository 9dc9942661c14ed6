import { commands } from 'vitest/browser';
import { describe, it } from 'vitest';
import { bookCases, expectSameAsDom, markupCases } from './sanitize-differential.cases';

const CORPUS = '../shared/corpus';

async function corpusBooks(): Promise<string[]> {
  try {
    return (await commands.readFile(`${CORPUS}/MANIFEST.tsv`))
      .split('\n')
      .slice(1)
      .map((line) => line.split('\t'))
      .filter(([path, format, expected]) => path && format === 'epub' && expected === 'import')
      .map(([path]) => path as string);
  } catch {
    console.warn(`Sanitiser corpus comparison skipped: cannot read ${CORPUS}/MANIFEST.tsv.`);
    return [];
  }
}

const books = await corpusBooks();

// Chromium's serialiser escapes more in attributes than jsdom's: the markup
// written directly must follow the engine it runs in.
describe('sanitiser markup matches Chromium serialising the same nodes', () => {
  it('for hostile and awkward markup', () => {
    for (const [markup, resolvers] of markupCases()) expectSameAsDom(markup, resolvers);
  });

  it.each(books)('for every page of %s', async (path) => {
    const base64 = await commands.readFile(`${CORPUS}/${path}`, { encoding: 'base64' });
    for (const [markup, resolvers] of await bookCases(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))))
      expectSameAsDom(markup, resolvers);
  });
});
