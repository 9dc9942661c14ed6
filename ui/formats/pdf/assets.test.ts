// The application serves the PDF library's character maps and standard fonts
// from its own assets; the copies must match the pinned library exactly.
import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const root = fileURLToPath(new URL('../../../', import.meta.url));

describe.each([
  ['cmaps', 169],
  ['standard_fonts', 16],
])('/pdf/%s', (folder, count) => {
  it(`holds the library's ${count} files unchanged`, () => {
    const library = `${root}node_modules/pdfjs-dist/${folder}`;
    const served = `${root}ui/public/pdf/${folder}`;
    const names = readdirSync(library).sort();
    expect(names).toHaveLength(count);
    expect(readdirSync(served).sort()).toEqual(names);
    const drifted = names.filter(
      (name) => !readFileSync(`${library}/${name}`).equals(readFileSync(`${served}/${name}`)),
    );
    expect(drifted, 'run scripts/sync-pdf-assets.sh').toEqual([]);
  });
});
