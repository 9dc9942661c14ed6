import { describe, expect, it } from 'vitest';
import { checkReadingState, defaultReadingState } from '../records';
import {
  DEFAULT_OPTIONS,
  PRESETS,
  applyPreset,
  contrastLine,
  contrastRatio,
  effectiveOptions,
  mergeOptions,
  resetOptions,
  sizeStep,
  surfaceColours,
} from './options';

describe('effective appearance options', () => {
  it('overlays the stored options on every default of the table', () => {
    const options = effectiveOptions({ size: 26, layout: 'pages', textColor: '#101010' });
    expect(options).toEqual({ ...DEFAULT_OPTIONS, size: 26, layout: 'pages', textColor: '#101010' });
    expect(effectiveOptions(defaultReadingState().options)).toEqual(DEFAULT_OPTIONS);
    expect(DEFAULT_OPTIONS).toMatchObject({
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
  });

  it('every default, stored as a whole, passes the reading state check', () => {
    const state = { ...defaultReadingState(), options: { ...DEFAULT_OPTIONS } };
    expect(() => checkReadingState(state)).not.toThrow();
  });

  it('a theme choice clears custom colours, a preset sets all three, a new fit resets zoom', () => {
    const preset = PRESETS.find((p) => p.name === 'Midnight')!;
    const dark = applyPreset({ size: 22 }, preset);
    expect(dark).toEqual({ size: 22, theme: 'dark', paperColor: '#111820', textColor: '#c5cbd2' });
    expect(mergeOptions(dark, { theme: 'sepia' })).toEqual({ size: 22, theme: 'sepia' });
    expect(mergeOptions({ zoom: 200, comicFit: 'page' }, { comicFit: 'width' })).toEqual({
      zoom: 0,
      comicFit: 'width',
    });
    expect(resetOptions()).toEqual(defaultReadingState().options);
  });

  it('auto follows the application theme; custom colours win over the theme', () => {
    expect(surfaceColours(effectiveOptions({}), true)).toEqual({ paper: '#191a1b', ink: '#e0ded8' });
    expect(surfaceColours(effectiveOptions({}), false)).toEqual({ paper: '#fffefa', ink: '#25241f' });
    expect(surfaceColours(effectiveOptions({ theme: 'sepia', textColor: '#000000' }), true)).toEqual({
      paper: '#f2e8d3',
      ink: '#000000',
    });
  });
});

describe('colour contrast', () => {
  it.each([
    ['#000000', '#ffffff', 21],
    ['#ffffff', '#ffffff', 1],
    ['#777777', '#ffffff', 4.48],
  ])('%s on %s is %f:1', (a, b, ratio) => {
    expect(contrastRatio(a, b)).toBeCloseTo(ratio, 2);
  });

  it('shows the line only with custom colours, with advice below 4.5', () => {
    expect(contrastLine(effectiveOptions({ theme: 'dark' }), false)).toBeNull();
    expect(contrastLine(effectiveOptions({ paperColor: '#ffffff', textColor: '#000000' }), false)).toBe(
      'Colour contrast 21.0:1',
    );
    expect(contrastLine(effectiveOptions({ paperColor: '#ffffff', textColor: '#777777' }), false)).toBe(
      'Colour contrast 4.5:1 · Try more contrast for easier reading.',
    );
  });
});

describe('the size keys', () => {
  const size = DEFAULT_OPTIONS.size;
  it.each([
    ['text bigger', false, { size, zoom: 0 }, 1, { size: size + 2 }],
    ['text smaller', false, { size, zoom: 0 }, -1, { size: size - 2 }],
    ['text back to the usual size', false, { size: 30, zoom: 0 }, 0, { size }],
    ['text at its largest', false, { size: 48, zoom: 0 }, 1, null],
    ['text near its smallest stops at the bound', false, { size: 13, zoom: 0 }, -1, { size: 12 }],
    ['text already at the usual size', false, { size, zoom: 0 }, 0, null],
    ['a fitted page zooms in past 100%', true, { size, zoom: 0 }, 1, { zoom: 125 }],
    ['a fitted page zooms out below 100%', true, { size, zoom: 0 }, -1, { zoom: 75 }],
    ['a zoomed page takes the next level', true, { size, zoom: 150 }, 1, { zoom: 200 }],
    ['a page at the largest zoom stays', true, { size, zoom: 300 }, 1, null],
    ['a page at the smallest zoom stays', true, { size, zoom: 50 }, -1, null],
    ['a zoomed page goes back to the fit', true, { size, zoom: 200 }, 0, { zoom: 0 }],
  ] as const)('%s', (_name, imaged, options, step, patch) => {
    expect(sizeStep(imaged, options, step)).toEqual(patch);
  });
});
