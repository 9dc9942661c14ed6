// Limits and options the PDF library is opened with, wherever it runs (the
// window or a cover worker).

/** Decoded images larger than this many pixels are skipped rather than drawn. */
export const MAX_IMAGE_PIXELS = 16_000_000;

/**
 * What every document is opened with: the application's own character maps
 * and standard fonts, glyphs drawn as paths by the library itself (no font
 * face from a document is ever installed), no XFA forms, no fetching beyond
 * the bytes in hand, and a stop at the first error.
 */
export function documentOptions(origin: string) {
  const own = (path: string) => new URL(path, origin).href;
  return {
    useWorkerFetch: true,
    cMapUrl: own('/pdf/cmaps/'),
    cMapPacked: true,
    standardFontDataUrl: own('/pdf/standard_fonts/'),
    disableFontFace: true,
    useSystemFonts: false,
    useWasm: false,
    maxImageSize: MAX_IMAGE_PIXELS,
    stopAtErrors: true,
    enableXfa: false,
    disableAutoFetch: true,
    disableStream: true,
    disableRange: true,
  };
}
