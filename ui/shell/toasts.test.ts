import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastStack } from './toasts';

describe('toast stack', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const texts = (stack: ToastStack) => stack.toasts.value.map((toast) => toast.text);

  it('keeps the newest three; a fourth pushes the oldest out at once', () => {
    const stack = new ToastStack();
    for (const text of ['one', 'two', 'three']) stack.show(text);
    expect(texts(stack)).toEqual(['one', 'two', 'three']);
    stack.show('four');
    expect(texts(stack)).toEqual(['two', 'three', 'four']);
  });

  it('disappears after its time, 6,000 ms unless told otherwise', () => {
    const stack = new ToastStack();
    stack.show('default');
    stack.show('short', { ms: 1000 });
    vi.advanceTimersByTime(999);
    expect(texts(stack)).toEqual(['default', 'short']);
    vi.advanceTimersByTime(1);
    expect(texts(stack)).toEqual(['default']);
    vi.advanceTimersByTime(4999);
    expect(texts(stack)).toEqual(['default']);
    vi.advanceTimersByTime(1);
    expect(texts(stack)).toEqual([]);
  });

  it('pausing with 300 ms left resumes with 800 ms', () => {
    const stack = new ToastStack();
    const id = stack.show('held');
    vi.advanceTimersByTime(5700);
    stack.pause(id);
    vi.advanceTimersByTime(60_000);
    expect(texts(stack)).toEqual(['held']);
    stack.resume(id);
    vi.advanceTimersByTime(799);
    expect(texts(stack)).toEqual(['held']);
    vi.advanceTimersByTime(1);
    expect(texts(stack)).toEqual([]);
  });

  it('pausing with plenty left keeps exactly what was left', () => {
    const stack = new ToastStack();
    const id = stack.show('held');
    vi.advanceTimersByTime(2000);
    stack.pause(id);
    stack.pause(id);
    vi.advanceTimersByTime(10_000);
    stack.resume(id);
    vi.advanceTimersByTime(3999);
    expect(texts(stack)).toEqual(['held']);
    vi.advanceTimersByTime(1);
    expect(texts(stack)).toEqual([]);
  });

  it('keeps the name only when the text contains it', () => {
    const stack = new ToastStack();
    stack.show('Imported Dune.', { name: 'Dune' });
    stack.show('Imported a book.', { name: 'Dune' });
    expect(stack.toasts.value.map((toast) => toast.name)).toEqual(['Dune', undefined]);
  });

  it('runs the action, then dismisses, even when the action throws', () => {
    const stack = new ToastStack();
    const run = vi.fn();
    const id = stack.show('Removed.', { action: { label: 'Undo', run } });
    stack.runAction(id);
    expect(run).toHaveBeenCalledOnce();
    expect(texts(stack)).toEqual([]);

    const failing = stack.show('Again.', {
      action: {
        label: 'Undo',
        run: () => {
          throw new Error('no');
        },
      },
    });
    expect(() => stack.runAction(failing)).toThrow('no');
    expect(texts(stack)).toEqual([]);
  });

  it('a dismissed toast leaves no timer behind', () => {
    const stack = new ToastStack();
    const id = stack.show('gone');
    stack.dismiss(id);
    stack.show('next');
    expect(vi.getTimerCount()).toBe(1);
  });
});
