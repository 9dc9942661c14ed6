import { expect } from 'vitest';
import { fragmentOf } from './paths';
import { archiveImages } from './images';
import { parseChapter, type Resolvers, sanitizeParsed } from './sanitize';
import { sanitizeParsedInDom } from './sanitize.reference';
import { HOSTILE } from './sanitize.cases';
import { readZipNative } from './zip';

function outcome(run: () => unknown): unknown {
  try {
    return run();
  } catch (error) {
    return { error: (error as Error).message };
  }
}

/** Both builds of one parsed page: same markup, same text, same refusal. */
export function expectSameAsDom(markup: string, resolvers: Resolvers): void {
  const written = outcome(() => sanitizeParsed(parseChapter(markup), resolvers));
  const built = outcome(() => sanitizeParsedInDom(parseChapter(markup), resolvers));
  expect(written).toEqual(built);
}

const ODD_ATTRIBUTES = [
  `<p id='a"b&c<d>e\u00a0f' dir=" RTL">x&amp;y&lt;z&gt;\u00a0"q"</p>`,
  `<table><tr><td colspan="007" rowspan="2" id="<td>">c</td><th colspan="0">h</th></tr></table>`,
  `<a href="#t&quot;x" name="n<&>">in-book</a><a href="http://x/?a=1&b=2" id="e">outside</a>`,
  `<img src="p.png" alt='a "quoted" <b>&amp;</b>'><img src="none.png" alt="fallback & text">`,
  `<pre>\nfirst line kept\n</pre><textarea>\ndropped</textarea><br>after<hr>`,
  `<ruby>漢<rp>(</rp><rt>かん</rt><rp>)</rp>字<rt>じ</rt></ruby><math><mi>x</mi>&lt;</math>`,
  `<svg><g><image href="p.png"/><foreignObject><p>hidden</p></foreignObject></g></svg><p>\u00a0</p>`,
];

/** Hostile and awkward markup with resolvers that accept, refuse, escape and throw. */
export function markupCases(): [string, Resolvers][] {
  const resolvers: Resolvers = {
    image: (source) => {
      if (source === 'throws.png') throw new Error('no');
      if (source.startsWith('data:image/png')) return source;
      return source === 'p.png' ? 'data:image/png;base64,iVBORw0KGgo=' : undefined;
    },
    link: (target) =>
      target.startsWith('#') ? { section: 2, anchor: `${fragmentOf(target)}"&<` } : undefined,
  };
  return [...HOSTILE.map(({ markup }) => markup), ...ODD_ATTRIBUTES].map((markup) => [markup, resolvers]);
}

/** Every chapter-like page of a ZIP-based book, with the resolvers a book would use. */
export async function bookCases(bytes: Uint8Array): Promise<[string, Resolvers][]> {
  let files: Map<string, Uint8Array>;
  try {
    files = await readZipNative(bytes);
  } catch {
    return [];
  }
  const cases: [string, Resolvers][] = [];
  for (const [path, data] of files) {
    if (!/\.(x?html?)$/i.test(path)) continue;
    cases.push([
      new TextDecoder().decode(data),
      {
        image: archiveImages(files, path),
        link: (href) => (href.startsWith('#') ? { section: 1, anchor: fragmentOf(href) } : undefined),
      },
    ]);
  }
  return cases;
}
