// Appearance options of the reading view: the defaults every book starts from,
// the effective set a view renders with, the font table, colour presets and the
// contrast figure shown beside custom colours.
import { DEFAULT_READING_OPTIONS, type READING_FONTS } from '../records';

export type ReadingFont = (typeof READING_FONTS)[number];
export type ReadingTheme = 'auto' | 'light' | 'sepia' | 'dark';

export interface EffectiveOptions {
  font: ReadingFont;
  size: number;
  lineHeight: number;
  width: number;
  theme: ReadingTheme;
  layout: 'scroll' | 'pages';
  zoom: number;
  textColor?: string;
  paperColor?: string;
  letterSpacing: number;
  wordSpacing: number;
  paragraphSpacing: number;
  indent: number;
  weight: number;
  margin: number;
  padding: number;
  imageBrightness: number;
  align: 'start' | 'justify';
  hyphenate: boolean;
  comicFit: 'page' | 'width';
  direction: 'ltr' | 'rtl';
}

export type OptionKey = keyof EffectiveOptions;

export const DEFAULT_OPTIONS: Readonly<EffectiveOptions> = Object.freeze({
  ...DEFAULT_READING_OPTIONS,
  letterSpacing: 0,
  wordSpacing: 0,
  paragraphSpacing: 1,
  indent: 0,
  weight: 400,
  margin: 24,
  padding: 32,
  imageBrightness: 100,
  align: 'start',
  hyphenate: false,
  comicFit: 'page',
  direction: 'ltr',
});

/** Range controls of the appearance panel: label, bounds and step. */
export interface RangeControl {
  key: OptionKey;
  label: string;
  min: number;
  max: number;
  step: number;
  unit: string;
}

export const TEXT_RANGES: readonly RangeControl[] = [
  { key: 'size', label: 'Text size', min: 12, max: 48, step: 1, unit: 'px' },
  { key: 'lineHeight', label: 'Line spacing', min: 1.2, max: 2.8, step: 0.05, unit: '' },
  { key: 'letterSpacing', label: 'Letter spacing', min: -0.03, max: 0.2, step: 0.01, unit: 'em' },
  { key: 'wordSpacing', label: 'Word spacing', min: 0, max: 0.5, step: 0.01, unit: 'em' },
  { key: 'paragraphSpacing', label: 'Paragraph spacing', min: 0, max: 2.5, step: 0.1, unit: 'em' },
  { key: 'indent', label: 'First line indent', min: 0, max: 3, step: 0.25, unit: 'em' },
  { key: 'width', label: 'Reading width', min: 360, max: 1100, step: 20, unit: 'px' },
  { key: 'margin', label: 'Side margins', min: 8, max: 100, step: 2, unit: 'px' },
  { key: 'padding', label: 'Top & bottom margins', min: 8, max: 100, step: 2, unit: 'px' },
  { key: 'imageBrightness', label: 'Image brightness', min: 30, max: 100, step: 5, unit: '%' },
];

export const PAGE_BRIGHTNESS: RangeControl = {
  key: 'imageBrightness',
  label: 'Page brightness',
  min: 30,
  max: 100,
  step: 5,
  unit: '%',
};

export const WEIGHTS: ReadonlyArray<readonly [number, string]> = [
  [300, 'Light'],
  [400, 'Regular'],
  [500, 'Medium'],
  [600, 'Semibold'],
  [700, 'Bold'],
];

export interface FontChoice {
  key: ReadingFont;
  label: string;
  stack: string;
}

// Book text in scripts the table's families lack (Japanese, Chinese, Arabic,
// Hebrew) falls back to these system families before the generic one; Greek
// and Cyrillic are in Noto Serif and DejaVu Sans already.
const SERIF_SCRIPTS = '"Noto Serif CJK JP", "Noto Naskh Arabic", "Noto Serif Hebrew"';
const SANS_SCRIPTS = '"Noto Sans CJK JP", "Noto Sans Arabic", "Noto Sans Hebrew"';

export const FONTS: readonly FontChoice[] = [
  { key: 'serif', label: 'Georgia', stack: `Georgia, "Noto Serif", ${SERIF_SCRIPTS}, serif` },
  {
    key: 'book',
    label: 'Book serif',
    stack: `Palatino, "Palatino Linotype", "Book Antiqua", "Noto Serif", ${SERIF_SCRIPTS}, serif`,
  },
  {
    key: 'classic',
    label: 'Classic serif',
    stack: `"Times New Roman", "Liberation Serif", Times, ${SERIF_SCRIPTS}, serif`,
  },
  { key: 'sans', label: 'Modern sans', stack: 'var(--font-ui, "Inter Variable", sans-serif), sans-serif' },
  {
    key: 'humanist',
    label: 'Humanist sans',
    stack: `"Trebuchet MS", Verdana, "DejaVu Sans", ${SANS_SCRIPTS}, sans-serif`,
  },
  { key: 'mono', label: 'Monospace', stack: 'var(--font-mono, "JetBrains Mono", monospace), monospace' },
];

export function fontStack(font: ReadingFont): string {
  return (FONTS.find((f) => f.key === font) ?? FONTS[0]!).stack;
}

export const COMIC_ZOOMS: readonly number[] = [0, 50, 75, 100, 125, 150, 200, 250, 300];

export interface ColourPreset {
  name: string;
  paper: string;
  ink: string;
  theme: Exclude<ReadingTheme, 'auto'>;
}

export const PRESETS: readonly ColourPreset[] = [
  { name: 'Paper', paper: '#fffefa', ink: '#25241f', theme: 'light' },
  { name: 'Cream', paper: '#f5efdf', ink: '#37332b', theme: 'sepia' },
  { name: 'Sepia', paper: '#f2e8d3', ink: '#42392d', theme: 'sepia' },
  { name: 'Sage', paper: '#e4eadd', ink: '#2e3a2e', theme: 'light' },
  { name: 'Night', paper: '#242629', ink: '#deddd7', theme: 'dark' },
  { name: 'Midnight', paper: '#111820', ink: '#c5cbd2', theme: 'dark' },
];

export const THEME_COLOURS: Readonly<Record<Exclude<ReadingTheme, 'auto'>, { paper: string; ink: string }>> =
  {
    light: { paper: '#fffefa', ink: '#25241f' },
    sepia: { paper: '#f2e8d3', ink: '#42392d' },
    dark: { paper: '#191a1b', ink: '#e0ded8' },
  };

/** The defaults overlaid with what the book's state stores. */
export function effectiveOptions(stored: Readonly<Record<string, unknown>>): EffectiveOptions {
  const out: Record<string, unknown> = { ...DEFAULT_OPTIONS };
  for (const [key, value] of Object.entries(stored)) if (value !== undefined) out[key] = value;
  return out as unknown as EffectiveOptions;
}

/** The theme actually painted: `auto` follows the application's own theme. */
export function resolvedTheme(
  options: Pick<EffectiveOptions, 'theme'>,
  appDark: boolean,
): Exclude<ReadingTheme, 'auto'> {
  if (options.theme !== 'auto') return options.theme;
  return appDark ? 'dark' : 'light';
}

/** Paper and ink of the reading surface: custom colours win over the theme's. */
export function surfaceColours(options: EffectiveOptions, appDark: boolean): { paper: string; ink: string } {
  const base = THEME_COLOURS[resolvedTheme(options, appDark)];
  return { paper: options.paperColor ?? base.paper, ink: options.textColor ?? base.ink };
}

function channel(hex: string, at: number): number {
  const c = parseInt(hex.slice(at, at + 2), 16) / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

export function relativeLuminance(hex: string): number {
  return 0.2126 * channel(hex, 1) + 0.7152 * channel(hex, 3) + 0.0722 * channel(hex, 5);
}

export function contrastRatio(a: string, b: string): number {
  const [la, lb] = [relativeLuminance(a), relativeLuminance(b)];
  const [hi, lo] = la >= lb ? [la, lb] : [lb, la];
  return (hi + 0.05) / (lo + 0.05);
}

/** The contrast line, shown only when the reader set a custom colour. */
export function contrastLine(options: EffectiveOptions, appDark: boolean): string | null {
  if (options.textColor === undefined && options.paperColor === undefined) return null;
  const { paper, ink } = surfaceColours(options, appDark);
  const ratio = contrastRatio(paper, ink);
  const line = `Colour contrast ${ratio.toFixed(1)}:1`;
  return ratio < 4.5 ? `${line} · Try more contrast for easier reading.` : line;
}

/**
 * Merges one appearance change into the stored options. Choosing a theme
 * clears custom colours; a new page fit resets the comic zoom.
 */
export function mergeOptions(
  stored: Readonly<Record<string, unknown>>,
  patch: Partial<EffectiveOptions>,
): Record<string, unknown> {
  const next: Record<string, unknown> = { ...stored, ...patch };
  if ('theme' in patch && !('paperColor' in patch) && !('textColor' in patch)) {
    delete next.paperColor;
    delete next.textColor;
  }
  if ('comicFit' in patch && !('zoom' in patch)) next.zoom = 0;
  for (const key of Object.keys(next)) if (next[key] === undefined) delete next[key];
  return next;
}

export function applyPreset(stored: Readonly<Record<string, unknown>>, preset: ColourPreset) {
  return mergeOptions(stored, { theme: preset.theme, paperColor: preset.paper, textColor: preset.ink });
}

/** The reset action: the default options of a new state, without custom colours. */
export function resetOptions(): Record<string, unknown> {
  const { font, size, lineHeight, width, theme, layout, zoom } = DEFAULT_OPTIONS;
  return { font, size, lineHeight, width, theme, layout, zoom };
}

/** Zoom levels the keyboard steps through for a PDF or a comic (0 is the fit). */
const KEY_ZOOMS: readonly number[] = COMIC_ZOOMS.filter((zoom) => zoom > 0);
const TEXT_SIZE = TEXT_RANGES[0]!;

/**
 * The appearance change of Ctrl+= (`1`), Ctrl+− (`-1`) and Ctrl+0 (`0`): the
 * text size in steps of 2 px within its bounds, or for a PDF or a comic the
 * zoom, from the fit to the levels on either side of 100%. Nothing when the
 * size is already at its bound.
 */
export function sizeStep(
  imaged: boolean,
  options: Pick<EffectiveOptions, 'size' | 'zoom'>,
  step: 1 | -1 | 0,
): Partial<EffectiveOptions> | null {
  if (imaged) {
    const zoom =
      step === 0
        ? 0
        : step > 0
          ? KEY_ZOOMS.find((level) => level > (options.zoom || 100))
          : [...KEY_ZOOMS].reverse().find((level) => level < (options.zoom || 100));
    return zoom === undefined || zoom === options.zoom ? null : { zoom };
  }
  const size =
    step === 0
      ? DEFAULT_OPTIONS.size
      : Math.min(TEXT_SIZE.max, Math.max(TEXT_SIZE.min, options.size + 2 * step));
  return size === options.size ? null : { size };
}
