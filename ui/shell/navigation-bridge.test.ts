// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { register, update, type TitlebarNavigation } from './navigation-bridge';

type TitlebarWindow = Window & { __KAVRA_TITLEBAR__?: { setNavigation: (n: TitlebarNavigation) => void } };

function mountTitlebar() {
  const setNavigation = vi.fn<(n: TitlebarNavigation) => void>();
  (window as TitlebarWindow).__KAVRA_TITLEBAR__ = { setNavigation };
  window.dispatchEvent(new Event('kavra-titlebar-ready'));
  return setNavigation;
}

const flags = (n: TitlebarNavigation | undefined) => n && [n.canBack, n.canForward];

describe('title bar navigation bridge', () => {
  let unregister: (() => void) | undefined;
  afterEach(() => {
    unregister?.();
    unregister = undefined;
    delete (window as TitlebarWindow).__KAVRA_TITLEBAR__;
  });

  it('does nothing without a title bar, then brings a late title bar up to date', () => {
    const back = vi.fn();
    const forward = vi.fn();
    unregister = register(back, forward);
    update(true, false);

    const setNavigation = mountTitlebar();
    expect(setNavigation).toHaveBeenCalledTimes(1);
    const pushed = setNavigation.mock.lastCall![0];
    expect(flags(pushed)).toEqual([true, false]);
    pushed.back();
    pushed.forward();
    expect([back.mock.calls.length, forward.mock.calls.length]).toEqual([1, 1]);

    // A title bar mounted afresh (after a reload or a dispose) gets it again.
    const remounted = mountTitlebar();
    expect(flags(remounted.mock.lastCall![0])).toEqual([true, false]);
  });

  it('pushes every change to a mounted title bar', () => {
    const setNavigation = mountTitlebar();
    const back = vi.fn();
    unregister = register(back, vi.fn());
    expect(flags(setNavigation.mock.lastCall![0])).toEqual([false, false]);
    update(true, true);
    update(false, true);
    expect(setNavigation.mock.calls.map(([n]) => flags(n))).toEqual([
      [false, false],
      [true, true],
      [false, true],
    ]);
    expect(setNavigation.mock.lastCall![0].back).toBe(back);
  });

  it('unregistering resets the buttons and stops answering the title bar', () => {
    const back = vi.fn();
    unregister = register(back, vi.fn());
    update(true, true);
    const setNavigation = mountTitlebar();
    unregister();
    unregister = undefined;

    const reset = setNavigation.mock.lastCall![0];
    expect(flags(reset)).toEqual([false, false]);
    reset.back();
    expect(back).not.toHaveBeenCalled();

    setNavigation.mockClear();
    window.dispatchEvent(new Event('kavra-titlebar-ready'));
    expect(setNavigation).not.toHaveBeenCalled();
  });

  it('a stale unregister leaves the newer registration in place', () => {
    const setNavigation = mountTitlebar();
    const first = register(vi.fn(), vi.fn());
    const newerBack = vi.fn();
    unregister = register(newerBack, vi.fn());
    update(true, false);
    first();
    expect(setNavigation.mock.lastCall![0].back).toBe(newerBack);
    window.dispatchEvent(new Event('kavra-titlebar-ready'));
    expect(flags(setNavigation.mock.lastCall![0])).toEqual([true, false]);
  });
});
