// @vitest-environment jsdom
import { render } from 'preact';
import { afterEach, describe, expect, it } from 'vitest';
import { createClock, newDocument, type OpCall, type VaultDocument } from '../records';
import { createVaultAccess } from '../vault/access';
import { createEncryptedBackend } from '../vault/backend';
import { createAppStore } from './app-store';
import { WINDOW_CONTROL_UNAVAILABLE } from './drag-region';
import { ToastStack } from './toasts';
import { createWorkspaceDispatch, useWindowDragRegion } from './workspace-dispatch';

const inbox = { folder: 'folder:notes-inbox' };

function setup(deviceName: unknown, save: (doc: VaultDocument) => Promise<void> = async () => undefined) {
  const vault = createEncryptedBackend({
    document: newDocument(),
    save,
    onChange: () => {},
    access: createVaultAccess<VaultDocument>({ loadStored: async () => undefined, windows: () => null }),
  });
  const calls: OpCall[] = [];
  const store = createAppStore();
  const stack = new ToastStack();
  const { dispatch, inFlight } = createWorkspaceDispatch({
    backend: {
      submit: (call) => {
        calls.push(call);
        return vault.backend.submit(call);
      },
    },
    store,
    deviceName: () => deviceName,
    clock: createClock(() => Date.UTC(2026, 11, 14, 9)),
    stack,
  });
  return { dispatch, inFlight, store, stack, calls };
}

const texts = (stack: ToastStack) => stack.toasts.value.map((toast) => [toast.text, toast.tone]);

afterEach(() => {
  delete (window as { __KAVRA_HOST__?: unknown }).__KAVRA_HOST__;
  render(null, document.body);
});

describe('workspace dispatch', () => {
  it.each([
    ['the device name', 'desk', 'desk'],
    ['"mac" without one', undefined, 'mac'],
    ['"mac" for an empty one', '', 'mac'],
  ])('publishes applied states and calls as the owner on %s', async (_name, device, expected) => {
    const { dispatch, store, stack, calls } = setup(device);
    const version = store.version.peek();
    await dispatch('item.create', { id: 'note:a', title: 'Alpha', facets: { body: inbox } });
    expect(calls.map((call) => call.actor)).toEqual([{ who: 'vantel', device: expected }]);
    expect(store.state.value.recs.has('note:a')).toBe(true);
    expect(store.version.value).toBe(version + 1);
    expect(texts(stack)).toEqual([]);
  });

  it('shows a refusal nobody handles as an error toast, and leaves a handled one to its caller', async () => {
    const { dispatch, stack } = setup('desk');
    await dispatch('delete', { id: 'note:none' });
    const taken: string[] = [];
    await dispatch('delete', { id: 'note:none' }, { onError: (error) => taken.push(error.message) });
    expect(texts(stack)).toEqual([['Record not found', 'error']]);
    expect(taken).toEqual(['Record not found']);
  });

  it('shows a failed save as an error toast and counts the dispatch in flight until it settles', async () => {
    let fail!: (error: Error) => void;
    const { dispatch, inFlight, stack } = setup('desk', () => new Promise((_, reject) => (fail = reject)));
    expect(inFlight()).toBe(false);
    const running = dispatch('item.create', { id: 'note:a', title: 'Alpha', facets: { body: inbox } });
    expect(inFlight()).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    fail(new Error('Could not save your vault. Check the free disk space, then try again.'));
    expect(await running).toBeUndefined();
    expect(inFlight()).toBe(false);
    expect(texts(stack)).toEqual([
      ['Could not save your vault. Check the free disk space, then try again.', 'error'],
    ]);
  });
});

describe('window drag region', () => {
  it('reports a refused drag as an error toast', async () => {
    (window as { __KAVRA_HOST__?: unknown }).__KAVRA_HOST__ = {
      invoke: () => Promise.reject(new Error('refused')),
    };
    const stack = new ToastStack();
    function Strip() {
      return <div data-testid="strip" ref={useWindowDragRegion(stack)} />;
    }
    render(<Strip />, document.body);
    const strip = document.querySelector('[data-testid=strip]')!;
    strip.dispatchEvent(
      new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, detail: 1 }),
    );
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(texts(stack)).toEqual([[WINDOW_CONTROL_UNAVAILABLE, 'error']]);
  });
});
