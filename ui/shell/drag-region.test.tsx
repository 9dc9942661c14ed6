// @vitest-environment jsdom
import { render } from 'preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { attachDragRegion, useDragRegion, WINDOW_CONTROL_UNAVAILABLE } from './drag-region';

type HostWindow = Window & {
  __KAVRA_HOST__?: { invoke: (command: string, args: unknown) => Promise<unknown> };
};

function installHost(reply: () => Promise<unknown> = async () => ({ maximized: false })) {
  const invoke = vi.fn((_command: string, _args: unknown) => reply());
  (window as HostWindow).__KAVRA_HOST__ = { invoke };
  return invoke;
}

function press(target: Element, init: MouseEventInit = {}) {
  const event = new MouseEvent('mousedown', {
    bubbles: true,
    cancelable: true,
    button: 0,
    detail: 1,
    ...init,
  });
  target.dispatchEvent(event);
  return event;
}

const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  delete (window as HostWindow).__KAVRA_HOST__;
  render(null, document.body);
  document.body.replaceChildren();
});

describe('attachDragRegion', () => {
  it.each(['button', 'a', 'input', 'select', 'label', 'textarea', '[role=tablist]'])(
    'leaves presses inside %s alone',
    async (selector) => {
      const invoke = installHost();
      const region = document.createElement('div');
      const tag = selector.startsWith('[') ? 'div' : selector;
      const control = document.createElement(tag);
      if (selector.startsWith('[')) control.setAttribute('role', 'tablist');
      const inner = document.createElement('span');
      control.append(inner);
      region.append(control);
      document.body.append(region);
      attachDragRegion(region, vi.fn());
      expect(press(inner).defaultPrevented).toBe(false);
      await settle();
      expect(invoke).not.toHaveBeenCalled();
    },
  );

  it('ignores other buttons, does nothing without a host, and stops after detaching', async () => {
    const region = document.body.appendChild(document.createElement('div'));
    const detach = attachDragRegion(region, vi.fn());
    expect(press(region).defaultPrevented).toBe(false);

    const invoke = installHost();
    expect(press(region, { button: 1 }).defaultPrevented).toBe(false);
    expect(press(region, { button: 2 }).defaultPrevented).toBe(false);
    expect(press(region, { detail: 2 }).defaultPrevented).toBe(true);
    detach();
    expect(press(region).defaultPrevented).toBe(false);
    await settle();
    expect(invoke.mock.calls).toEqual([['kavra_window', { action: 'toggle-maximize' }]]);
  });

  it('reports a refused or broken host call through notify', async () => {
    const region = document.body.appendChild(document.createElement('div'));
    const notify = vi.fn();
    attachDragRegion(region, notify);
    installHost(() => Promise.reject(new Error('Only a local app window can control its own frame')));
    press(region);
    (window as HostWindow).__KAVRA_HOST__ = {
      invoke: () => {
        throw new Error('bridge torn down');
      },
    };
    press(region);
    await settle();
    expect(notify.mock.calls).toEqual([[WINDOW_CONTROL_UNAVAILABLE], [WINDOW_CONTROL_UNAVAILABLE]]);
  });
});

describe('useDragRegion', () => {
  function Strip({ show, notify }: { show: boolean; notify: (m: string) => void }) {
    const ref = useDragRegion(notify);
    return show ? <div ref={ref} class="strip" /> : <p />;
  }

  it('follows the element it is given and uses the latest notify', async () => {
    installHost(() => Promise.reject(new Error('refused')));
    const first = vi.fn();
    const latest = vi.fn();
    render(<Strip show notify={first} />, document.body);
    const strip = document.querySelector('.strip')!;
    render(<Strip show notify={latest} />, document.body);
    expect(press(strip).defaultPrevented).toBe(true);
    await settle();
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledWith(WINDOW_CONTROL_UNAVAILABLE);

    render(<Strip show={false} notify={latest} />, document.body);
    expect(press(strip).defaultPrevented).toBe(false);
  });

  it('serves every element given to the one ref, each until it leaves', async () => {
    const invoke = installHost();
    function Bars({ count }: { count: number }) {
      const ref = useDragRegion(vi.fn());
      return (
        <div>
          {Array.from({ length: count }, (_, i) => (
            <div key={i} ref={ref} class="bar" />
          ))}
        </div>
      );
    }
    render(<Bars count={3} />, document.body);
    const bars = [...document.querySelectorAll('.bar')];
    expect(bars.map((bar) => press(bar).defaultPrevented)).toEqual([true, true, true]);
    render(<Bars count={1} />, document.body);
    await settle();
    expect(bars.map((bar) => press(bar).defaultPrevented)).toEqual([true, false, false]);
    await settle();
    expect(invoke).toHaveBeenCalledTimes(4);
  });
});
