import { describe, expect, it, vi } from 'vitest';
import type { Prefs } from './contracts';
import { PrefStore, PrefWriter } from './prefs';

function deferred() {
  let resolve!: () => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('preference store', () => {
  it('answers defaults until a key is stored, and forces an unknown theme to light', () => {
    const store = new PrefStore(new PrefWriter());
    store.install({ theme: 'sepia', 'read.librarySort': 'title' });
    expect(store.get('theme')).toBe('light');
    expect(store.get('deviceName')).toBe('mac');
    expect(store.get('panes')).toEqual({});
    expect(store.get('read.librarySort')).toBe('title');
    store.clear();
    expect(store.get('read.librarySort')).toBeUndefined();
  });

  it('hands the whole new object and the previous one to the writer', async () => {
    const save = vi.fn(async () => {});
    const store = new PrefStore(new PrefWriter(save));
    store.install({ theme: 'dark', deviceName: 'desk' });
    await store.update<string>('deviceName', (name) => `${name}-2`);
    expect(save).toHaveBeenCalledWith(
      { theme: 'dark', deviceName: 'desk-2' },
      { theme: 'dark', deviceName: 'desk' },
    );
  });

  it('writes nothing while no vault is installed', async () => {
    const save = vi.fn(async () => {});
    const store = new PrefStore(new PrefWriter(save));
    await store.set('theme', 'dark');
    expect(save).not.toHaveBeenCalled();
  });
});

describe('preference writer', () => {
  it('marks a failed save, keeps the change, and retries until it is stored', async () => {
    const outcomes = [new Error('Another window changed this vault. Lock and unlock to reload it.'), null];
    const calls: [Prefs, Prefs][] = [];
    const writer = new PrefWriter(async (next, base) => {
      calls.push([next, base]);
      const outcome = outcomes.shift();
      if (outcome) throw outcome;
    });
    const store = new PrefStore(writer);
    store.install({ theme: 'light' });
    await store.set('theme', 'dark');
    expect(writer.failed.value).toBe(true);
    expect(writer.message.value).toBe('Another window changed this vault. Lock and unlock to reload it.');
    expect(store.get('theme')).toBe('dark');

    await writer.retry();
    expect(writer.failed.value).toBe(false);
    expect(writer.message.value).toBe('');
    expect(calls[1]).toEqual([{ theme: 'dark' }, { theme: 'light' }]);
  });

  it('retry rejects while the save keeps failing, so a flush stops', async () => {
    const writer = new PrefWriter(async () => {
      throw new Error('Disk full');
    });
    await writer.write({ theme: 'dark' }, { theme: 'light' });
    await expect(writer.retry()).rejects.toThrow('Disk full');
    expect(writer.failed.value).toBe(true);
  });

  it('retry does nothing when the last save succeeded', async () => {
    const save = vi.fn(async () => {});
    const writer = new PrefWriter(save);
    await writer.write({ a: 1 }, {});
    await writer.retry();
    expect(save).toHaveBeenCalledTimes(1);
  });

  it('after a failure, later saves are diffed against the last stored object so no key is lost', async () => {
    const bases: Prefs[] = [];
    let fail = true;
    const writer = new PrefWriter(async (_next, base) => {
      bases.push(base);
      if (fail) throw new Error('no');
    });
    await writer.write({ a: 1 }, {});
    fail = false;
    await writer.write({ a: 1, b: 2 }, { a: 1 });
    expect(bases).toEqual([{}, {}]);
    expect(writer.failed.value).toBe(false);
  });

  it('only the newest save decides the failed mark; retry waits for a save in flight', async () => {
    const first = deferred();
    const second = deferred();
    const pending = [first, second];
    const writer = new PrefWriter(() => pending.shift()!.promise);
    const a = writer.write({ v: 1 }, {});
    const b = writer.write({ v: 2 }, { v: 1 });
    const retried = writer.retry();
    first.reject(new Error('late failure'));
    await a;
    expect(writer.failed.value).toBe(false);
    second.resolve();
    await b;
    await retried;
    expect(writer.failed.value).toBe(false);
  });

  it('shows a full sentence when the failure carries no message', async () => {
    const writer = new PrefWriter(() => Promise.reject(new Error('')));
    await writer.write({ v: 1 }, {});
    expect(writer.message.value).toBe('Could not save your preferences. Try again.');
  });
});
