import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

// Every text colour must stay readable (WCAG 4.5:1) on every surface it can
// sit on, in both themes, whatever the tokens are changed to later.

const css = readFileSync(new URL('./tokens.css', import.meta.url), 'utf8');

function block(selector: string): Record<string, string> {
  const start = css.indexOf(`${selector} {`);
  const body = css.slice(start, css.indexOf('}', start));
  return Object.fromEntries([...body.matchAll(/--([\w-]+):\s*(#[0-9a-f]{6})/gi)].map((m) => [m[1]!, m[2]!]));
}

function luminance(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((i) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
}

function contrast(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi! + 0.05) / (lo! + 0.05);
}

const light = block(':root');
const themes = { light, dark: { ...light, ...block(":root[data-theme='dark']") } };

const TEXTS = ['color-fg', 'color-muted', 'color-accent', 'color-danger'];
const SURFACES = [
  'color-bg',
  'color-surface',
  'color-surface-2',
  'color-surface-3',
  'color-danger-soft',
  'color-accent-soft',
];
const PAIRS: [string, string][] = [
  ['color-tooltip-fg', 'color-tooltip-bg'],
  ['color-accent-fg', 'color-accent'],
  ['color-danger-fg', 'color-danger-fill'],
];

describe.each(Object.entries(themes))('%s theme', (_name, tokens) => {
  const cases: [string, string][] = [
    ...TEXTS.flatMap((text) => SURFACES.map((s): [string, string] => [text, s])),
    ...PAIRS,
  ];
  it.each(cases)('%s on %s reads at 4.5:1 or better', (text, surface) => {
    expect(tokens[text], text).toBeDefined();
    expect(tokens[surface], surface).toBeDefined();
    expect(contrast(tokens[text]!, tokens[surface]!)).toBeGreaterThanOrEqual(4.5);
  });
});
