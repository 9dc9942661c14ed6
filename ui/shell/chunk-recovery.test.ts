// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from './app-store';
import {
  CHUNK_RELOAD_MARK,
  isEditable,
  loadChunk,
  reloadIsSafe,
  shellReloadSafety,
  startChunkRecovery,
  type RecoveryPage,
  type ReloadSafety,
} from './chunk-recovery';

function safety(overrides: Partial<ReloadSafety> = {}): ReloadSafety {
  return {
    dispatchInFlight: () => false,
    browserOnline: () => true,
    backendStatus: () => ({ online: true, pending: 0 }),
    focused: () => null,
    unsavedWork: () => false,
    ...overrides,
  };
}

function element(markup: string): Element {
  const holder = document.createElement('div');
  holder.innerHTML = markup;
  document.body.append(holder);
  return holder.firstElementChild!;
}

describe('reload safety', () => {
  it.each([
    ['nothing going on', {}, true],
    ['a dispatch in flight', { dispatchInFlight: () => true }, false],
    ['browser offline', { browserOnline: () => false }, false],
    ['backend offline', { backendStatus: () => ({ online: false, pending: 0 }) }, false],
    ['backend has pending work', { backendStatus: () => ({ online: true, pending: 1 }) }, false],
    ['unsaved work registered', { unsavedWork: () => true }, false],
  ])('%s', (_name, overrides, safe) => {
    expect(reloadIsSafe(safety(overrides))).toBe(safe);
  });

  it('reads the backend status from the store and the focus from the document', () => {
    const store = createAppStore();
    const safety = shellReloadSafety(store, { dispatchInFlight: () => false, unsavedWork: () => false });
    expect(reloadIsSafe(safety)).toBe(true);
    store.status.value = { online: true, pending: 1, locked: false, channel: 'kavra-encrypted' };
    expect(reloadIsSafe(safety)).toBe(false);
    store.status.value = { online: true, pending: 0, locked: false, channel: 'kavra-encrypted' };
    const field = element('<input type="text">') as HTMLInputElement;
    field.focus();
    expect(reloadIsSafe(safety)).toBe(false);
    field.blur();
    expect(reloadIsSafe(safety)).toBe(true);
  });

  it.each([
    ['<textarea></textarea>', true],
    ['<select></select>', true],
    ['<input>', true],
    ['<input type="search">', true],
    ['<div contenteditable="true"></div>', true],
    ['<input type="checkbox">', false],
    ['<input type="radio">', false],
    ['<input type="button">', false],
    ['<input type="submit">', false],
    ['<input type="range">', false],
    ['<input type="color">', false],
    ['<button></button>', false],
  ])('focus in %s counts as editable: %s', (markup, editable) => {
    expect(isEditable(element(markup))).toBe(editable);
  });
});

describe('recovery after a failed code load', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function page(state: unknown = null, ok = true) {
    const calls: string[] = [];
    let current = state;
    const fake: RecoveryPage = {
      href: () => 'kavra://localhost/index.html',
      historyState: () => current,
      replaceHistoryState: (next) => {
        current = next;
        calls.push('mark');
      },
      reload: () => calls.push('reload'),
      fetch: async (url, init) => {
        calls.push(`${init.method} ${url} ${init.cache}`);
        return { ok };
      },
    };
    return { fake, calls, state: () => current };
  }

  it('checks every 2,000 ms, asks for the page bypassing the cache, marks the entry and reloads once', async () => {
    let busy = true;
    const { fake, calls, state } = page({ scroll: 3 });
    startChunkRecovery(safety({ dispatchInFlight: () => busy }), fake);
    await vi.advanceTimersByTimeAsync(4000);
    expect(calls).toEqual([]);
    busy = false;
    await vi.advanceTimersByTimeAsync(2000);
    expect(calls).toEqual(['HEAD kavra://localhost/index.html no-store', 'mark', 'reload']);
    expect(state()).toEqual({ scroll: 3, [CHUNK_RELOAD_MARK]: true });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(calls.filter((call) => call === 'reload')).toHaveLength(1);
  });

  it('does not reload when work became unsafe while the page was requested', async () => {
    let dirty = false;
    const { fake, calls } = page();
    const original = fake.fetch;
    fake.fetch = async (url, init) => {
      dirty = true;
      return original(url, init);
    };
    startChunkRecovery(safety({ unsavedWork: () => dirty }), fake);
    await vi.advanceTimersByTimeAsync(2000);
    expect(calls).not.toContain('reload');
  });

  it('keeps waiting while the page cannot be reached', async () => {
    const { fake, calls } = page(null, false);
    startChunkRecovery(safety(), fake);
    await vi.advanceTimersByTimeAsync(6000);
    expect(calls.filter((call) => call.startsWith('HEAD'))).toHaveLength(3);
    expect(calls).not.toContain('reload');
  });

  it('never reloads twice for the same history entry', async () => {
    const { fake, calls } = page({ [CHUNK_RELOAD_MARK]: true });
    startChunkRecovery(safety(), fake);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(calls).toEqual([]);
  });

  it('loads the code again in place first, without waiting for a safe moment, and reloads only after the retries fail', async () => {
    const { fake, calls } = page();
    const outcomes = [false, true];
    const run = vi.fn(async (attempt: number) => {
      calls.push(`retry ${attempt}`);
      if (!outcomes[attempt - 1]) throw new TypeError('Importing a module script failed.');
    });
    // A field has the focus: a reload would be unsafe, a retry in place is not.
    startChunkRecovery(safety({ focused: () => element('<input>') }), fake, { attempts: 2, run });
    await vi.advanceTimersByTimeAsync(2000);
    expect(calls).toEqual(['HEAD kavra://localhost/index.html no-store', 'retry 1']);
    await vi.advanceTimersByTimeAsync(2000);
    expect(calls.slice(2)).toEqual(['HEAD kavra://localhost/index.html no-store', 'retry 2']);
    // It worked: nothing more happens.
    await vi.advanceTimersByTimeAsync(10_000);
    expect(calls).toHaveLength(4);
  });

  it.each([
    ['a first page', null, ['retry 1', 'retry 2', 'mark', 'reload']],
    ['a page already reloaded once', { [CHUNK_RELOAD_MARK]: true }, ['retry 1', 'retry 2']],
  ])('in %s, retries that keep failing end in %j', async (_, state, expected) => {
    const { fake, calls } = page(state);
    const run = async (attempt: number) => {
      calls.push(`retry ${attempt}`);
      throw new TypeError('Importing a module script failed.');
    };
    startChunkRecovery(safety(), fake, { attempts: 2, run });
    await vi.advanceTimersByTimeAsync(20_000);
    expect(calls.filter((call) => !call.startsWith('HEAD'))).toEqual(expected);
  });

  it('does not retry while the page cannot be reached', async () => {
    const { fake, calls } = page(null, false);
    const run = vi.fn(async () => undefined);
    startChunkRecovery(safety(), fake, { attempts: 2, run });
    await vi.advanceTimersByTimeAsync(6000);
    expect(run).not.toHaveBeenCalled();
    expect(calls).not.toContain('reload');
  });

  it('a failed load marks the store and starts recovery once', async () => {
    const store = createAppStore();
    const recover = vi.fn();
    const failing = () => Promise.reject(new TypeError('Failed to fetch dynamically imported module'));
    await expect(loadChunk(store, failing, recover)).rejects.toThrow('dynamically imported');
    await expect(loadChunk(store, failing, recover)).rejects.toThrow();
    expect(store.chunkFailed.value).toBe(true);
    expect(recover).toHaveBeenCalledOnce();
    await expect(loadChunk(store, async () => 42, recover)).resolves.toBe(42);
  });
});
