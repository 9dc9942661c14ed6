// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastLayer } from './toast-layer';
import { ToastStack } from './toasts';

describe('toast layer', () => {
  let host: HTMLElement;
  let stack: ToastStack;
  beforeEach(() => {
    vi.useFakeTimers();
    host = document.createElement('div');
    document.body.replaceChildren(host);
    stack = new ToastStack();
    act(() => render(<ToastLayer stack={stack} />, host));
  });
  afterEach(() => {
    act(() => render(null, host));
    vi.useRealTimers();
  });

  it('is a polite status region showing text with the name emphasised, the action and Dismiss', () => {
    const run = vi.fn();
    act(() => {
      stack.show('Could not open Dune right now.', {
        name: 'Dune',
        tone: 'error',
        action: { label: 'Retry', run },
      });
    });
    const region = host.querySelector('[role="status"]')!;
    expect(region.getAttribute('aria-live')).toBe('polite');
    const toast = region.querySelector('.kavra-toast')!;
    expect(toast.classList.contains('kavra-toast-error')).toBe(true);
    expect(toast.querySelector('strong')?.textContent).toBe('Dune');
    expect(toast.querySelector('.kavra-toast-text')?.textContent).toBe('Could not open Dune right now.');
    const buttons = [...toast.querySelectorAll('button')];
    expect(buttons.map((button) => button.textContent || button.getAttribute('aria-label'))).toEqual([
      'Retry',
      'Dismiss',
    ]);
    act(() => buttons[0]!.click());
    expect(run).toHaveBeenCalledOnce();
    expect(host.querySelector('.kavra-toast')).toBeNull();
  });

  it('hover and focus both hold the toast; it resumes only when both have gone', () => {
    act(() => {
      stack.show('Held');
    });
    const toast = host.querySelector<HTMLElement>('.kavra-toast')!;
    act(() => {
      vi.advanceTimersByTime(5000);
      toast.dispatchEvent(new MouseEvent('mouseover', { bubbles: true, relatedTarget: document.body }));
      toast.dispatchEvent(new MouseEvent('mouseenter'));
      toast.querySelector('button')!.focus();
      toast.dispatchEvent(new MouseEvent('mouseleave'));
      vi.advanceTimersByTime(10_000);
    });
    expect(host.querySelector('.kavra-toast')).not.toBeNull();
    act(() => {
      toast.querySelector('button')!.blur();
      vi.advanceTimersByTime(999);
    });
    expect(host.querySelector('.kavra-toast')).not.toBeNull();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(host.querySelector('.kavra-toast')).toBeNull();
  });
});
