// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { createTypeAhead } from './palette-typeahead';

const press = (key: string, init: KeyboardEventInit = {}) => {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  document.body.dispatchEvent(event);
  return event;
};

describe('keys typed before the palette has its field', () => {
  it('holds text, Backspace and Enter, and lets shortcuts through', () => {
    let escaped = 0;
    const typeAhead = createTypeAhead(window, () => escaped++);
    typeAhead.start();
    const letter = press('é');
    expect(letter.defaultPrevented).toBe(true);
    press('m');
    press('x');
    press('Backspace');
    expect(press('a', { ctrlKey: true }).defaultPrevented).toBe(false);
    expect(press('Shift').defaultPrevented).toBe(false);
    press(' ');
    press('Enter');
    press('z');
    expect(typeAhead.take()).toEqual({ text: 'ém ', enter: true });
    // Taken means stopped: later keys go where the focus is.
    expect(press('q').defaultPrevented).toBe(false);
    expect(typeAhead.take()).toEqual({ text: '', enter: false });
    expect(escaped).toBe(0);
  });

  it('gives up on Escape', () => {
    let escaped = 0;
    const typeAhead = createTypeAhead(window, () => escaped++);
    typeAhead.start();
    press('a');
    press('Escape');
    expect(escaped).toBe(1);
    expect(press('b').defaultPrevented).toBe(false);
    expect(typeAhead.take()).toEqual({ text: '', enter: false });
  });
});
