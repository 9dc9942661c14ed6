// "Reading appearance": colour presets, theme and colours for every mode;
// type and layout controls in text mode, artwork controls in comic mode.

import { useState } from 'preact/hooks';
import type { ReadingController } from './controller';
import {
  COMIC_ZOOMS,
  FONTS,
  PAGE_BRIGHTNESS,
  PRESETS,
  TEXT_RANGES,
  WEIGHTS,
  applyPreset,
  contrastLine,
  surfaceColours,
  type EffectiveOptions,
  type RangeControl,
} from './options';

const COMIC_HINT =
  'Arrow keys and swipes follow your reading direction. Previous and Next follow page numbers. Above 100% zoom, scroll to explore the page.';
const PDF_NOTE =
  'PDF pages retain their original type and paper. The colour above changes the space around the page.';
const COMIC_NOTE =
  'Comic pages retain their original artwork. The colour above changes the space around the page.';

/**
 * A slider that shows its value while dragged and applies it when let go (or
 * at each key press): laying out a long chapter again at every pixel of a
 * drag would make the slider stutter.
 */
function Range({ control, value, set }: { control: RangeControl; value: number; set: (n: number) => void }) {
  const id = `kavra-reading-${control.key}`;
  const [shown, setShown] = useState<number | null>(null);
  const current = shown ?? value;
  return (
    <div class="kavra-reading-field">
      <label for={id}>
        {control.label} <output>{`${Number(current.toFixed(2))}${control.unit}`}</output>
      </label>
      <input
        id={id}
        type="range"
        min={control.min}
        max={control.max}
        step={control.step}
        value={current}
        onInput={(e) => setShown(Number((e.currentTarget as HTMLInputElement).value))}
        onChange={(e) => {
          setShown(null);
          set(Number((e.currentTarget as HTMLInputElement).value));
        }}
      />
    </div>
  );
}

function Select<T extends string | number>(props: {
  label: string;
  value: T;
  choices: ReadonlyArray<readonly [T, string]>;
  set: (v: T) => void;
}) {
  return (
    <label class="kavra-reading-field">
      {props.label}
      <select
        value={String(props.value)}
        onChange={(e) => {
          const raw = (e.currentTarget as HTMLSelectElement).value;
          const found = props.choices.find(([v]) => String(v) === raw);
          if (found) props.set(found[0]);
        }}
      >
        {props.choices.map(([v, text]) => (
          <option key={String(v)} value={String(v)}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

export function AppearancePanel({ reader, appDark }: { reader: ReadingController; appDark: boolean }) {
  const options = reader.options.value;
  const text = reader.mode.value === 'text';
  const set = (patch: Partial<EffectiveOptions>) => reader.setOptions(patch);
  const colours = surfaceColours(options, appDark);
  const contrast = text ? contrastLine(options, appDark) : null;
  const num = (key: keyof EffectiveOptions) => options[key] as number;

  return (
    <div class="kavra-reading-panel" role="region" aria-label="Reading appearance">
      <h2>Reading appearance</h2>
      <div class="kavra-reading-presets" role="group" aria-label="Colour presets">
        {PRESETS.map((preset) => (
          <button
            key={preset.name}
            type="button"
            class="kavra-reading-preset"
            aria-pressed={options.paperColor === preset.paper && options.textColor === preset.ink}
            ref={(el) => {
              el?.style.setProperty('--preset-paper', preset.paper);
              el?.style.setProperty('--preset-ink', preset.ink);
            }}
            onClick={() => reader.setOptions(applyPreset({}, preset) as Partial<EffectiveOptions>)}
          >
            {preset.name}
          </button>
        ))}
      </div>
      <Select
        label="Theme"
        value={options.theme}
        choices={[
          ['auto', 'Auto'],
          ['light', 'Light'],
          ['sepia', 'Sepia'],
          ['dark', 'Dark'],
        ]}
        set={(theme) => set({ theme })}
      />
      <label class="kavra-reading-field">
        {text ? 'Paper colour' : 'Surround colour'}
        <input
          type="color"
          value={colours.paper}
          onChange={(e) => set({ paperColor: (e.currentTarget as HTMLInputElement).value })}
        />
      </label>
      {text && (
        <>
          <label class="kavra-reading-field">
            Text colour
            <input
              type="color"
              value={colours.ink}
              onChange={(e) => set({ textColor: (e.currentTarget as HTMLInputElement).value })}
            />
          </label>
          <p
            class="kavra-reading-sample"
            ref={(el) => {
              el?.style.setProperty('background', colours.paper);
              el?.style.setProperty('color', colours.ink);
            }}
          >
            The quick brown fox reads by the fire.
          </p>
          {contrast && <p class="kavra-reading-contrast">{contrast}</p>}
          <Select
            label="Font"
            value={options.font}
            choices={FONTS.map((f) => [f.key, f.label] as const)}
            set={(font) => set({ font })}
          />
          <Select
            label="Text weight"
            value={options.weight}
            choices={WEIGHTS}
            set={(weight) => set({ weight })}
          />
          <Select
            label="Alignment"
            value={options.align}
            choices={[
              ['start', 'Ragged edge'],
              ['justify', 'Justified'],
            ]}
            set={(align) => set({ align })}
          />
          <label class="kavra-reading-check">
            <input
              type="checkbox"
              checked={options.hyphenate}
              onChange={(e) => set({ hyphenate: (e.currentTarget as HTMLInputElement).checked })}
            />
            Hyphenation
          </label>
          <Select
            label="Layout"
            value={options.layout}
            choices={[
              ['scroll', 'Scroll'],
              ['pages', 'Pages'],
            ]}
            set={(layout) => set({ layout })}
          />
          {TEXT_RANGES.map((control) => (
            <Range
              key={control.key}
              control={control}
              value={num(control.key)}
              set={(n) => set({ [control.key]: n })}
            />
          ))}
        </>
      )}
      {reader.mode.value === 'pdf' && (
        <>
          <h3>Document view</h3>
          <Select
            label="PDF zoom"
            value={options.zoom}
            choices={COMIC_ZOOMS.map((z) => [z, z === 0 ? 'Fit width' : `${z}%`] as const)}
            set={(zoom) => set({ zoom })}
          />
          <Range
            control={PAGE_BRIGHTNESS}
            value={options.imageBrightness}
            set={(imageBrightness) => set({ imageBrightness })}
          />
          <p class="kavra-reading-hint">{PDF_NOTE}</p>
        </>
      )}
      {reader.mode.value === 'comic' && (
        <>
          <h3>Artwork</h3>
          <Select
            label="Page fit"
            value={options.comicFit}
            choices={[
              ['page', 'Fit whole page'],
              ['width', 'Fit width'],
            ]}
            set={(comicFit) => set({ comicFit })}
          />
          <Select
            label="Comic zoom"
            value={options.zoom}
            choices={COMIC_ZOOMS.map((z) => [z, z === 0 ? 'Automatic fit' : `${z}% width`] as const)}
            set={(zoom) => set({ zoom })}
          />
          <Select
            label="Reading direction"
            value={options.direction}
            choices={[
              ['ltr', 'Left to right'],
              ['rtl', 'Right to left · Manga'],
            ]}
            set={(direction) => set({ direction })}
          />
          <p class="kavra-reading-hint">{COMIC_HINT}</p>
          <Range
            control={PAGE_BRIGHTNESS}
            value={options.imageBrightness}
            set={(imageBrightness) => set({ imageBrightness })}
          />
          <p class="kavra-reading-hint">{COMIC_NOTE}</p>
        </>
      )}
      <button type="button" class="kavra-reading-button" onClick={() => reader.resetAppearance()}>
        Reset appearance
      </button>
    </div>
  );
}
