// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installTooltips, placeTooltip } from './tooltip';

describe('tooltip placement', () => {
  const viewport = { width: 800, height: 600 };
  const tip = { width: 100, height: 24 };

  it.each([
    [
      'centred below with 32 px to spare',
      { left: 100, top: 500, bottom: 568, width: 40 },
      { left: 70, top: 574, side: 'below' },
    ],
    [
      'above with 31 px to spare',
      { left: 100, top: 500, bottom: 569, width: 40 },
      { left: 70, top: 470, side: 'above' },
    ],
    [
      'kept inside the left edge',
      { left: 0, top: 10, bottom: 40, width: 20 },
      { left: 8, top: 46, side: 'below' },
    ],
    [
      'kept inside the right edge',
      { left: 780, top: 10, bottom: 40, width: 20 },
      { left: 692, top: 46, side: 'below' },
    ],
  ])('%s', (_name, control, expected) => {
    expect(placeTooltip(control, tip, viewport)).toEqual(expected);
  });
});

describe('tooltip layer', () => {
  let now = 0;
  let hover = true;
  let dispose: () => void;

  beforeEach(() => {
    vi.useFakeTimers();
    now = 0;
    hover = true;
    document.body.replaceChildren();
    for (const [id, text] of [
      ['a', 'Settings'],
      ['b', 'Lock'],
    ] as const) {
      const button = document.createElement('button');
      button.id = id;
      button.dataset.tooltip = text;
      if (id === 'b') button.dataset.keyHint = 'mod+shift+l';
      document.body.append(button);
    }
    dispose = installTooltips({ now: () => now, canHover: () => hover, caps: (hint) => hint.split('+') });
  });
  afterEach(() => {
    dispose();
    vi.useRealTimers();
  });

  const layer = () => document.querySelector<HTMLElement>('.kavra-tooltip')!;
  const control = (id: string) => document.getElementById(id)!;
  const over = (id: string) =>
    control(id).dispatchEvent(new PointerEvent('pointerover', { bubbles: true, pointerType: 'mouse' }));
  const out = (id: string) =>
    control(id).dispatchEvent(new PointerEvent('pointerout', { bubbles: true, pointerType: 'mouse' }));
  const advance = (ms: number) => {
    now += ms;
    vi.advanceTimersByTime(ms);
  };

  it('shows after 500 ms, with the key hint as separate caps', () => {
    over('b');
    advance(499);
    expect(layer().hidden).toBe(true);
    advance(1);
    expect(layer().hidden).toBe(false);
    expect(layer().textContent).toBe('Lockmodshiftl');
    expect([...layer().querySelectorAll('kbd')].map((kbd) => kbd.textContent)).toEqual(['mod', 'shift', 'l']);
    expect(control('b').getAttribute('aria-describedby')).toBe('kavra-tooltip');
  });

  it('shows at once within 300 ms of another closing, and waits again after that', () => {
    over('a');
    advance(500);
    out('a');
    expect(layer().hidden).toBe(true);
    advance(299);
    over('b');
    expect(layer().hidden).toBe(false);
    expect(layer().firstChild?.textContent).toBe('Lock');
    out('b');
    advance(300);
    over('a');
    expect(layer().hidden).toBe(true);
  });

  it('leaving before the delay cancels it; pressing hides it', () => {
    over('a');
    advance(200);
    out('a');
    advance(1000);
    expect(layer().hidden).toBe(true);
    over('a');
    advance(500);
    control('a').dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    expect(layer().hidden).toBe(true);
  });

  it('a tooltip whose control went away closes at the next press anywhere', () => {
    over('a');
    advance(500);
    control('a').remove();
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }));
    expect(layer().hidden).toBe(true);
  });

  it('follows keyboard focus too', () => {
    control('a').focus();
    advance(500);
    expect(layer().hidden).toBe(false);
    control('a').blur();
    expect(layer().hidden).toBe(true);
  });

  it('shows nothing on devices without hover', () => {
    hover = false;
    over('a');
    advance(2000);
    expect(layer().hidden).toBe(true);
  });
});
