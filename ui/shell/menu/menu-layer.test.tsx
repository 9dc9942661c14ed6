// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { appStore } from '../app-store';
import type { MenuEntry, MenuSpec } from './items';
import { MenuLayer } from './menu-layer';
import { closeMenu, openMenu, openMenuState } from './menu-service';

let host: HTMLElement;
let opener: HTMLButtonElement;

beforeEach(() => {
  document.body.replaceChildren();
  opener = document.createElement('button');
  opener.textContent = 'Pane actions';
  host = document.createElement('div');
  document.body.append(opener, host);
  appStore.width.value = 1200;
  act(() => render(<MenuLayer />, host));
});

afterEach(() => {
  act(() => closeMenu(false));
  act(() => render(null, host));
});

function open(def: MenuSpec) {
  opener.focus();
  act(() => openMenu(def, { element: opener }));
}

const menu = () => document.querySelector<HTMLElement>('[role="menu"]');
const active = () => document.querySelector('.kavra-menu-item-active')?.textContent ?? null;
const labels = () =>
  [...document.querySelectorAll('.kavra-menu-item, .kavra-menu-heading, .kavra-menu-empty')].map(
    (el) => el.textContent,
  );
function press(key: string, target: Element = document.activeElement ?? document.body) {
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  });
}

describe('menu', () => {
  const ran: string[] = [];
  const item = (label: string, extra: Partial<Extract<MenuEntry, { label: string }>> = {}): MenuEntry => ({
    label,
    run: () => ran.push(label),
    ...extra,
  });
  beforeEach(() => {
    ran.length = 0;
  });

  it('moves through enabled items with wrapping, Home and End, and runs with Enter or Space', () => {
    open({
      label: 'Tab',
      items: [
        item('Pin'),
        item('Move to pane 2', { disabled: 'Only one pane is open.' }),
        { kind: 'separator' },
        item('Close tab'),
      ],
    });
    expect(document.activeElement).toBe(menu());
    expect(active()).toBe('Pin');
    press('ArrowDown');
    expect(active()).toBe('Close tab');
    press('ArrowDown');
    expect(active()).toBe('Pin');
    press('ArrowUp');
    expect(active()).toBe('Close tab');
    press('Home');
    expect(active()).toBe('Pin');
    press('End');
    press(' ');
    expect(ran).toEqual(['Close tab']);
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('a disabled item gives its reason as tooltip and does not run', () => {
    open({ label: 'Tab', items: [item('Move', { disabled: 'Only one pane is open.' })] });
    const row = document.querySelector<HTMLElement>('.kavra-menu-item')!;
    expect(row.getAttribute('aria-disabled')).toBe('true');
    expect(row.dataset.tooltip).toBe('Only one pane is open.');
    act(() => row.click());
    expect(ran).toEqual([]);
    expect(menu()).not.toBeNull();
  });

  it('Escape and Tab close and return the focus', () => {
    for (const key of ['Escape', 'Tab']) {
      open({ label: 'Tab', items: [item('Pin')] });
      press(key);
      expect(menu()).toBeNull();
      expect(document.activeElement).toBe(opener);
    }
  });

  it('a keep-open item toggles its check and stays', () => {
    open({ label: 'Show', items: [item('Finished', { checked: false, keepOpen: true })] });
    const row = () => document.querySelector('[role="menuitemcheckbox"]')!;
    expect(row().getAttribute('aria-checked')).toBe('false');
    press('Enter');
    expect(ran).toEqual(['Finished']);
    expect(menu()).not.toBeNull();
    expect(row().getAttribute('aria-checked')).toBe('true');
  });

  it('filters with headings, says "No match.", keeps Home for the field and Space for typing', () => {
    open({
      label: 'Move',
      filter: 'Filter',
      items: [
        { kind: 'heading', label: 'Series' },
        item('Dune'),
        { kind: 'heading', label: 'Other' },
        item('Čaj'),
      ],
    });
    const field = document.querySelector<HTMLInputElement>('.kavra-menu-filter')!;
    expect(document.activeElement).toBe(field);
    act(() => {
      field.value = 'caj';
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(labels()).toEqual(['Other', 'Čaj']);
    expect(active()).toBe('Čaj');
    const home = new KeyboardEvent('keydown', { key: 'Home', bubbles: true, cancelable: true });
    act(() => void field.dispatchEvent(home));
    expect(home.defaultPrevented).toBe(false);
    const space = new KeyboardEvent('keydown', { key: ' ', bubbles: true, cancelable: true });
    act(() => void field.dispatchEvent(space));
    expect(space.defaultPrevented).toBe(false);
    expect(ran).toEqual([]);
    act(() => {
      field.value = 'zz';
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(labels()).toEqual(['No match.']);
  });

  it('Backspace in an empty filter goes back to the parent menu', () => {
    open({
      label: 'Tab',
      items: [
        item('Move to…', { submenu: () => ({ label: 'Move to', filter: 'Pane', items: [item('Pane 2')] }) }),
      ],
    });
    press('Enter');
    expect(menu()?.getAttribute('aria-label')).toBe('Move to');
    press('Backspace');
    expect(menu()?.getAttribute('aria-label')).toBe('Tab');
  });

  it('opening another menu replaces the first; a press outside closes it', () => {
    open({ label: 'First', items: [item('A')] });
    open({ label: 'Second', items: [item('B')] });
    expect(document.querySelectorAll('[role="menu"]')).toHaveLength(1);
    expect(menu()?.getAttribute('aria-label')).toBe('Second');
    act(() => {
      document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    });
    expect(openMenuState.value).toBeNull();
  });

  it('pressing the opener of an open menu closes it instead of opening it again', () => {
    const def = { label: 'Tab', items: [item('Pin')] };
    open(def);
    act(() => {
      opener.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    });
    expect(menu()).toBeNull();
    open(def);
    expect(menu()).toBeNull();
    open(def);
    expect(menu()).not.toBeNull();
  });

  it('is a bottom sheet on a narrow window', () => {
    appStore.width.value = 600;
    open({ label: 'Tab', items: [item('Pin')] });
    expect(menu()?.classList.contains('kavra-menu-sheet')).toBe(true);
  });

  it('runs an item after the menu closed, so the item may open another menu', () => {
    const runInside = vi.fn(() => expect(openMenuState.value).toBeNull());
    open({ label: 'Tab', items: [{ label: 'Go', run: runInside }] });
    press('Enter');
    expect(runInside).toHaveBeenCalledOnce();
  });
});
