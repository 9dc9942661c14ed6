import { afterEach, describe, expect, it } from 'vitest';
import { userEvent } from 'vitest/browser';
import { attachDragRegion, WINDOW_CONTROL_UNAVAILABLE } from './drag-region';

type HostWindow = Window & { __KAVRA_HOST__?: { invoke: (c: string, a: unknown) => Promise<unknown> } };

// Real presses in the real engines: the click count the engine reports for a
// double click is what tells "drag" from "toggle-maximize".
describe('window drag region in the real engine', () => {
  afterEach(() => {
    delete (window as HostWindow).__KAVRA_HOST__;
    document.body.replaceChildren();
  });

  function strip(): { region: HTMLElement; tab: HTMLElement } {
    const region = document.createElement('div');
    region.style.height = '40px';
    region.style.width = '400px';
    const tabs = document.createElement('div');
    tabs.setAttribute('role', 'tablist');
    // As wide as its tab only: the tab list counts as interactive.
    tabs.style.display = 'inline-block';
    const tab = document.createElement('span');
    tab.textContent = 'A book';
    tabs.append(tab);
    region.append(tabs);
    document.body.append(region);
    return { region, tab };
  }

  function press(target: Element, detail: number, button = 0): MouseEvent {
    const event = new MouseEvent('mousedown', { bubbles: true, cancelable: true, button, detail });
    target.dispatchEvent(event);
    return event;
  }

  it('drags on the first press, toggles on the second, leaves tabs and other buttons alone', async () => {
    const calls: unknown[] = [];
    (window as HostWindow).__KAVRA_HOST__ = {
      invoke: async (command, args) => {
        calls.push([command, args]);
        return { maximized: false };
      },
    };
    const { region, tab } = strip();
    const messages: string[] = [];
    attachDragRegion(region, (m) => messages.push(m));

    // On the strip's centre, clear of the tab list (WebDriver's double click
    // takes no position).
    await userEvent.dblClick(region);
    await userEvent.click(tab);
    expect(press(region, 1, 2).defaultPrevented).toBe(false);
    await expect.poll(() => calls.length).toBe(2);
    expect(calls).toEqual([
      ['kavra_window', { action: 'drag' }],
      ['kavra_window', { action: 'toggle-maximize' }],
    ]);
    expect(messages).toEqual([]);
  });

  it('tells the user when the host refuses', async () => {
    (window as HostWindow).__KAVRA_HOST__ = {
      invoke: () => Promise.reject(new Error('Only a local app window can control its own frame')),
    };
    const { region } = strip();
    const messages: string[] = [];
    attachDragRegion(region, (m) => messages.push(m));
    press(region, 1);
    await expect.poll(() => messages).toEqual([WINDOW_CONTROL_UNAVAILABLE]);
  });
});
