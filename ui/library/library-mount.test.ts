// The library in the shell's slot, over the real dispatcher and operations.
import { computed, signal } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { createClock, createDispatcher, newDocument, type VaultDocument, type VaultState } from '../records';
import { createMemoryBackend } from '../records/testing/memory-backend';
import type { UnsavedWork } from '../reading/unsaved';
import { MSG } from '../formats/messages';
import { bookFile } from './import/testing';
import { attachToSlot, createSlotLibrary, type LibrarySlotLike } from './library-mount';

function setup() {
  const backend = createMemoryBackend(newDocument());
  const state = signal<VaultState>(backend.state);
  const document = signal<VaultDocument>(backend.document);
  const ready = signal(false);
  const prefs: Record<string, unknown> = { 'read.pinned': [] };
  const flushes: Array<() => Promise<void>> = [];
  const imports: Array<(files: File[]) => Promise<void> | void> = [];
  const entries = signal<readonly UnsavedWork[]>([]);
  const saved: string[] = [];
  const dismissers = new Set<() => void>();
  const slot: LibrarySlotLike = {
    onLockDismiss: (dismiss) => {
      dismissers.add(dismiss);
      return () => dismissers.delete(dismiss);
    },
    vault: { idle: async () => undefined },
    workspace: { flush: async () => void saved.push('prefs') },
    dispatch: createDispatcher({
      backend,
      clock: createClock(),
      actor: () => ({ who: 'vantel', device: 'test' }),
      publish: (next) => {
        document.value = backend.document;
        state.value = next;
      },
      showError: () => undefined,
    }),
    unsavedWork: {
      entries,
      add: (entry) => void (entries.value = [...entries.peek(), entry]),
      remove: (entry) => void (entries.value = entries.peek().filter((e) => e !== entry)),
    },
    document,
    openSettings: () => undefined,
    closeSettings: () => undefined,
    registerFlush: (flush) => {
      flushes.push(flush);
      return () => flushes.splice(flushes.indexOf(flush), 1);
    },
    registerImport: (run) => {
      imports.push(run);
      return () => imports.splice(imports.indexOf(run), 1);
    },
  };
  const props = {
    slot,
    state,
    ready,
    prefs: {
      get: (key: string) => prefs[key],
      set: (key: string, value: unknown) => void (prefs[key] = value),
    },
    convertBook: async (bytes: Uint8Array) => {
      if (bytes[0] === 0xff) throw new Error('Unreadable');
      return { sections: [{ text: '' }] };
    },
  };
  const library = createSlotLibrary(props);
  const detach = attachToSlot(library, props);
  return {
    library,
    detach,
    flushes,
    imports,
    ready,
    prefs,
    document,
    backend,
    entries,
    saved,
    props,
    dismissers,
  };
}

describe('the library in the workspace slot', () => {
  it('lends its flush and import, and restores pins once the first state is there', async () => {
    const { library, flushes, imports, ready, prefs, detach, props } = setup();
    ready.value = true;
    expect(flushes).toHaveLength(1);
    expect(imports).toHaveLength(1);
    await imports[0]!([bookFile('Emma.txt', 'emma') as File]);
    const emma = library.books.value[0]!;

    // The next window over the same vault opens with the pinned book.
    prefs['read.pinned'] = [emma.id, 'note:gone'];
    const nextReady = signal(false);
    const next = createSlotLibrary({ ...props, ready: nextReady });
    const detachNext = attachToSlot(next, { slot: props.slot, ready: nextReady });
    expect(next.layout.value.pinned).toEqual([]);
    nextReady.value = true;
    expect(next.layout.value).toMatchObject({ pinned: [emma.id], panes: [{ tabs: [emma.id] }] });
    detachNext();
    detach();
    expect(flushes).toHaveLength(0);
  });

  it('closes its dialogs when the vault starts locking, until it is detached', async () => {
    const { library, dismissers, detach, ready } = setup();
    ready.value = true;
    library.openPalette();
    expect(await library.openNotebook()).toBe(true);
    expect(library.notebookOpen.value).toBe(true);
    const before = library.dialogsDismissed.value;
    for (const dismiss of dismissers) dismiss();
    expect(library.paletteOpen.value).toBe(false);
    expect(library.notebookOpen.value).toBe(false);
    expect(library.dialogsDismissed.value).toBe(before + 1);
    detach();
    expect(dismissers.size).toBe(0);
  });

  it('lets a lock through while failed imports wait, where a navigation is refused', async () => {
    const { library, flushes, ready, saved } = setup();
    ready.value = true;
    await library.importFiles([bookFile('bad.txt', new Uint8Array([0xff]))]).catch(() => undefined);
    await expect(library.flush()).rejects.toThrow(MSG.pendingBlocks);
    await expect(flushes[0]!()).resolves.toBeUndefined();
    expect(saved).toContain('prefs');
  });

  it('saves dirty unsaved work in its flush', async () => {
    const { library, entries, ready } = setup();
    ready.value = true;
    const order: string[] = [];
    const entry = (title: string, dirty: boolean): UnsavedWork => ({
      title,
      dirty: computed(() => dirty),
      error: signal(''),
      closed: signal(false),
      save: async () => void order.push(title),
      discard: async () => undefined,
      download: () => Promise.resolve({ kind: 'cancelled' as const }),
    });
    entries.value = [entry('clean', false), entry('Book information', true)];
    await library.flush();
    expect(order).toEqual(['Book information']);
  });

  it('reads the sort again when another window changed the preferences', () => {
    const { library, prefs, document, backend } = setup();
    expect(library.sort.value).toBe('added');
    prefs['read.librarySort'] = 'title';
    document.value = { ...backend.document };
    expect(library.sort.value).toBe('title');
  });
});
