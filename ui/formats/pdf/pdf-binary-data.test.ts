import { afterEach, describe, expect, it, vi } from 'vitest';

const FONTS = 'http://kavra.localhost/pdf/standard_fonts/';
const MAPS = 'http://kavra.localhost/pdf/cmaps/';

/** A fresh module (its cache empty) with `fetch` answering from `files`, counting each request. */
async function withFiles(files: Record<string, number[] | 'fail'>) {
  vi.resetModules();
  const asked: string[] = [];
  vi.stubGlobal('fetch', async (url: string) => {
    asked.push(url);
    const body = files[url];
    if (!body || body === 'fail') return new Response(null, { status: 404 });
    return new Response(new Uint8Array(body));
  });
  const module = await import('./pdf-binary-data');
  return { ...module, asked };
}

afterEach(() => vi.unstubAllGlobals());

describe('character maps and standard fonts for covers', () => {
  it('fetches a file once for every document, each getting its own copy', async () => {
    const { CachedBinaryDataFactory, asked } = await withFiles({ [`${FONTS}FoxitSerif.pfb`]: [1, 2, 3] });
    const first = new CachedBinaryDataFactory({ standardFontDataUrl: FONTS, cMapUrl: MAPS });
    const second = new CachedBinaryDataFactory({ standardFontDataUrl: FONTS, cMapUrl: MAPS });
    const font = { kind: 'standardFontDataUrl', filename: 'FoxitSerif.pfb' };
    const [a, b] = await Promise.all([first.fetch(font), second.fetch(font)]);
    a.fill(0);
    expect([...b]).toEqual([1, 2, 3]);
    expect([...(await second.fetch(font))]).toEqual([1, 2, 3]);
    expect(asked).toEqual([`${FONTS}FoxitSerif.pfb`]);
  });

  it('tries a failed file again, and serves no other kind of file', async () => {
    const files: Record<string, number[] | 'fail'> = { [`${MAPS}UniGB-UCS2-H.bcmap`]: 'fail' };
    const { CachedBinaryDataFactory, asked } = await withFiles(files);
    const factory = new CachedBinaryDataFactory({ standardFontDataUrl: FONTS, cMapUrl: MAPS });
    const map = { kind: 'cMapUrl', filename: 'UniGB-UCS2-H.bcmap' };
    await expect(factory.fetch(map)).rejects.toThrow(/404/);
    files[`${MAPS}UniGB-UCS2-H.bcmap`] = [7];
    expect([...(await factory.fetch(map))]).toEqual([7]);
    await expect(factory.fetch({ kind: 'wasmUrl', filename: 'openjpeg.wasm' })).rejects.toThrow(/wasmUrl/);
    expect(asked).toEqual([`${MAPS}UniGB-UCS2-H.bcmap`, `${MAPS}UniGB-UCS2-H.bcmap`]);
  });

  it('has the common standard fonts in hand before a document asks for them', async () => {
    const { CachedBinaryDataFactory, prefetchCommonFonts, asked } = await withFiles({
      [`${FONTS}LiberationSans-Regular.ttf`]: [4],
      [`${FONTS}FoxitSerif.pfb`]: [5],
    });
    prefetchCommonFonts('http://kavra.localhost');
    const factory = new CachedBinaryDataFactory({ standardFontDataUrl: FONTS });
    expect([
      ...(await factory.fetch({ kind: 'standardFontDataUrl', filename: 'LiberationSans-Regular.ttf' })),
    ]).toEqual([4]);
    expect(asked).toEqual([`${FONTS}LiberationSans-Regular.ttf`, `${FONTS}FoxitSerif.pfb`]);
  });
});
