// Limits the PDF library is opened with, wherever it runs (the window or a cover worker).

/** Decoded images larger than this many pixels are skipped rather than drawn. */
export const MAX_IMAGE_PIXELS = 16_000_000;
