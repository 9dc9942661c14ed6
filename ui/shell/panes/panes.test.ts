import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { paneKey, PANES, readPaneSizes, releaseDrag } from './pane-rules';
import { PaneStore } from './pane-store';

describe('pane rules', () => {
  const tree = PANES.tree;
  const sheet = PANES.sheet;

  it.each([
    // [began collapsed, raw width on release, expected]
    [false, 139, { collapsed: true }],
    [false, 140, { size: 200 }],
    [false, 300, { size: 300 }],
    [false, 900, { size: 420 }],
    [true, 140, { collapsed: true }],
    [true, 141, { size: 200 }],
  ])('tree released (collapsed at start: %s) at %i px', (beganCollapsed, raw, expected) => {
    expect(releaseDrag(tree, undefined, raw, beganCollapsed)).toEqual(expected);
  });

  it('a pane without a snap width never collapses; it clamps', () => {
    expect(releaseDrag(sheet, undefined, 10, false)).toEqual({ size: 380 });
    expect(releaseDrag(sheet, undefined, 2000, false)).toEqual({ size: 720 });
  });

  it('collapsing keeps the size to come back to', () => {
    expect(releaseDrag(tree, { size: 333 }, 20, false)).toEqual({ size: 333, collapsed: true });
  });

  it.each([
    ['ArrowRight', {}, 'end', { kind: 'size', size: 296 }],
    ['ArrowLeft', {}, 'end', { kind: 'size', size: 264 }],
    ['ArrowRight', { shiftKey: true }, 'end', { kind: 'size', size: 344 }],
    ['ArrowRight', {}, 'start', { kind: 'size', size: 264 }],
    ['ArrowLeft', { shiftKey: true }, 'start', { kind: 'size', size: 344 }],
    ['ArrowRight', { altKey: true }, 'end', null],
    ['ArrowRight', { ctrlKey: true }, 'end', null],
    ['ArrowRight', { metaKey: true }, 'end', null],
    ['Home', {}, 'end', { kind: 'size', size: 200 }],
    ['End', {}, 'end', { kind: 'size', size: 420 }],
    ['Enter', {}, 'end', { kind: 'toggle' }],
    ['a', {}, 'end', null],
  ] as const)('tree key %s %o on the %s edge', (key, mods, edge, expected) => {
    expect(paneKey(tree, { size: 280 }, { key, ...mods }, edge)).toEqual(expected);
  });

  it('keys stay inside the limits; Enter resets a pane without snap, or hides the sidebar when asked', () => {
    expect(paneKey(tree, { size: 410 }, { key: 'ArrowRight' }, 'end')).toEqual({ kind: 'size', size: 420 });
    expect(paneKey(sheet, undefined, { key: 'Enter' }, 'start')).toEqual({ kind: 'reset' });
    expect(paneKey(tree, undefined, { key: 'Enter' }, 'end', true)).toEqual({ kind: 'hide' });
  });

  it('reads only well-formed sizes of known panes', () => {
    expect(
      readPaneSizes({
        tree: { size: 9999, collapsed: true },
        sheet: { size: 'wide', collapsed: true },
        other: {},
      }),
    ).toEqual({ tree: { size: 420, collapsed: true }, sheet: {} });
    expect(readPaneSizes(null)).toEqual({});
    expect(readPaneSizes([1])).toEqual({});
  });
});

describe('pane store', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('follows a drag live and stores the result at once on release', () => {
    const persist = vi.fn();
    const store = new PaneStore(persist);
    store.startDrag('tree');
    store.moveDrag('tree', 40);
    expect(store.width('tree')).toBe(320);
    store.moveDrag('tree', -500);
    expect(store.width('tree')).toBe(0);
    store.endDrag('tree', -150);
    expect(store.width('tree')).toBeNull();
    expect(persist).toHaveBeenLastCalledWith({ tree: { collapsed: true } });
  });

  it('dragging a collapsed sidebar out by 140 leaves it collapsed; by 141 reopens it', () => {
    const store = new PaneStore();
    store.load({ tree: { size: 300, collapsed: true } });
    store.startDrag('tree');
    store.endDrag('tree', 140);
    expect(store.collapsed('tree')).toBe(true);
    store.startDrag('tree');
    store.endDrag('tree', 141);
    expect(store.collapsed('tree')).toBe(false);
    expect(store.width('tree')).toBe(200);
  });

  it('stores keyboard changes 300 ms after the last one and shows the width for 1,500 ms', () => {
    const persist = vi.fn();
    const store = new PaneStore(persist);
    store.key('tree', { key: 'ArrowRight' }, 'end');
    vi.advanceTimersByTime(200);
    store.key('tree', { key: 'ArrowRight' }, 'end');
    expect(store.readout.value).toBe('tree');
    vi.advanceTimersByTime(299);
    expect(persist).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(persist).toHaveBeenCalledExactlyOnceWith({ tree: { size: 312 } });
    vi.advanceTimersByTime(1199);
    expect(store.readout.value).toBe('tree');
    vi.advanceTimersByTime(1);
    expect(store.readout.value).toBeNull();
  });

  it('Home sets the sidebar to 200 px', () => {
    const store = new PaneStore();
    store.key('tree', { key: 'Home' }, 'end');
    expect(store.width('tree')).toBe(200);
  });

  it('collapsing, expanding and resetting store at once and animate for 220 ms', () => {
    const persist = vi.fn();
    const store = new PaneStore(persist);
    store.load({ tree: { size: 333 } });
    store.key('tree', { key: 'Enter' }, 'end');
    expect(persist).toHaveBeenLastCalledWith({ tree: { size: 333, collapsed: true } });
    expect(store.animating.value.has('tree')).toBe(true);
    vi.advanceTimersByTime(220);
    expect(store.animating.value.has('tree')).toBe(false);
    store.key('tree', { key: 'Enter' }, 'end');
    expect(persist).toHaveBeenLastCalledWith({ tree: { size: 333 } });
    store.key('sheet', { key: 'Enter' }, 'start');
    expect(persist).toHaveBeenLastCalledWith({ tree: { size: 333 }, sheet: { size: 480 } });
    expect(persist).toHaveBeenCalledTimes(3);
  });

  it('a pending keyboard change is stored by flush and dropped by a reload of the preference', () => {
    const persist = vi.fn();
    const store = new PaneStore(persist);
    store.key('sheet', { key: 'End' }, 'start');
    store.flush();
    expect(persist).toHaveBeenCalledExactlyOnceWith({ sheet: { size: 720 } });
    store.key('sheet', { key: 'Home' }, 'start');
    store.load({ sheet: { size: 500 } });
    vi.advanceTimersByTime(1000);
    expect(persist).toHaveBeenCalledTimes(1);
    expect(store.width('sheet')).toBe(500);
  });
});
