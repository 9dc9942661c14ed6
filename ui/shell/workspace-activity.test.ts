// @vitest-environment happy-dom
import { signal } from '@preact/signals';
import { afterEach, describe, expect, it } from 'vitest';
import type { UnsavedWork } from '../reading/unsaved';
import { createAppStore } from './app-store';
import { reloadIsSafe } from './chunk-recovery';
import { registerDispatchActivity, UnsavedWorkList, workspaceReloadSafety } from './workspace-activity';

function entry(title: string): UnsavedWork {
  return {
    title,
    dirty: signal(false),
    error: signal(''),
    closed: signal(false),
    save: async () => undefined,
    discard: async () => undefined,
    download: () => Promise.resolve({ kind: 'cancelled' as const }),
  };
}

const stops: Array<() => void> = [];
afterEach(() => {
  stops.splice(0).forEach((stop) => stop());
  document.body.replaceChildren();
});

describe('reload safety of the live workspace', () => {
  it('waits for every registered dispatcher, the unsaved-work list, the backend and the focus', () => {
    const store = createAppStore();
    const registry = new UnsavedWorkList();
    const safety = workspaceReloadSafety(store, registry);
    expect(reloadIsSafe(safety)).toBe(true);

    let running = false;
    stops.push(registerDispatchActivity(() => false));
    const stop = registerDispatchActivity(() => running);
    running = true;
    expect(reloadIsSafe(safety)).toBe(false);
    running = false;
    expect(reloadIsSafe(safety)).toBe(true);
    running = true;
    stop();
    expect(reloadIsSafe(safety)).toBe(true);

    const reading = entry('Reading: Tale');
    registry.add(reading);
    registry.add(reading);
    expect(registry.entries.value).toHaveLength(1);
    expect(reloadIsSafe(safety)).toBe(false);
    registry.remove(reading);
    expect(reloadIsSafe(safety)).toBe(true);

    store.status.value = { ...store.status.peek(), pending: 1 };
    expect(reloadIsSafe(safety)).toBe(false);
    store.status.value = { ...store.status.peek(), pending: 0 };

    const field = document.createElement('textarea');
    document.body.append(field);
    field.focus();
    expect(reloadIsSafe(safety)).toBe(false);
    field.blur();
    expect(reloadIsSafe(safety)).toBe(true);
  });
});
