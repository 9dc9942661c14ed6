import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { page, server, userEvent } from 'vitest/browser';
import { appStore } from './app-store';
import { MenuLayer } from './menu/menu-layer';
import { closeMenu, openMenu } from './menu/menu-service';
import { Pane, Separator } from './panes/separator';
import { PaneStore } from './panes/pane-store';
import '../kit/tokens.css';
import '../kit/controls.css';
import './shell.css';
import { installTooltips } from './tooltip';

// Real layout, real pointer and real keys in the real engines (Chromium and WebKitGTK): the parts of the frame
// whose behaviour depends on geometry the DOM emulations do not compute.

let host: HTMLElement;
beforeAll(async () => {
  // The main window's size; narrower windows get bottom-sheet menus.
  await page.viewport(1100, 760);
});
beforeEach(() => {
  host = document.createElement('div');
  host.style.height = '100vh';
  document.body.style.margin = '0';
  document.body.replaceChildren(host);
  appStore.width.value = window.innerWidth;
});
afterEach(() => {
  act(() => closeMenu(false));
  act(() => render(null, host));
  document.body.replaceChildren();
});

/** A 2 px element whose centre lies `dx` pixels right of the separator's centre. */
function markRightOf(separator: Element, dx: number): HTMLElement {
  const box = separator.getBoundingClientRect();
  const mark = document.createElement('div');
  Object.assign(mark.style, {
    position: 'fixed',
    width: '2px',
    height: '2px',
    left: `${box.left + box.width / 2 + dx - 1}px`,
    top: `${box.top + box.height / 2 - 1}px`,
  });
  document.body.append(mark);
  return mark;
}

describe('separator in the real engine', () => {
  function mount(store: PaneStore) {
    act(() =>
      render(
        <div style={{ display: 'flex', height: '300px', marginLeft: '100px' }}>
          <Pane pane="tree" store={store} label="Book list sidebar" />
          <Separator pane="tree" edge="end" store={store} />
          <div style={{ flex: '1' }} />
        </div>,
        host,
      ),
    );
    return host.querySelector<HTMLElement>('[role="separator"]')!;
  }

  it('a collapsed sidebar pulled out by 140 px stays collapsed, by 141 px reopens at its minimum', async () => {
    const store = new PaneStore();
    store.load({ tree: { size: 300, collapsed: true } });
    const separator = mount(store);
    await userEvent.dragAndDrop(separator, markRightOf(separator, 140));
    expect(store.collapsed('tree')).toBe(true);
    await userEvent.dragAndDrop(separator, markRightOf(separator, 141));
    expect(store.collapsed('tree')).toBe(false);
    expect(store.width('tree')).toBe(200);
    await expect
      .poll(() => host.querySelector<HTMLElement>('.kavra-pane')!.getBoundingClientRect().width)
      .toBe(200);
  });

  it('dragging below 140 px collapses; keys resize and show the width', async () => {
    const saved: unknown[] = [];
    const store = new PaneStore((sizes) => saved.push(sizes));
    const separator = mount(store);
    await userEvent.dragAndDrop(separator, markRightOf(separator, -141));
    expect(store.collapsed('tree')).toBe(true);
    expect(saved.at(-1)).toEqual({ tree: { collapsed: true } });

    separator.focus();
    await userEvent.keyboard('{Enter}');
    expect(store.width('tree')).toBe(280);
    await userEvent.keyboard('{Home}');
    expect(separator.getAttribute('aria-valuenow')).toBe('200');
    await userEvent.keyboard('{Shift>}{ArrowRight}{/Shift}');
    expect(separator.getAttribute('aria-valuenow')).toBe('264');
    expect(separator.textContent).toBe('264 px');
  });
});

describe('menu in the real engine', () => {
  it('opens above an element near the bottom edge and runs items from the keyboard', async () => {
    act(() => render(<MenuLayer />, host));
    const opener = document.createElement('button');
    opener.textContent = 'Pane actions';
    Object.assign(opener.style, { position: 'fixed', left: '40px', bottom: '10px', height: '32px' });
    document.body.append(opener);
    const ran: string[] = [];
    opener.focus();
    act(() =>
      openMenu(
        {
          label: 'Pane actions',
          items: ['New tab', 'Open new pane', 'Close pane', 'Hide sidebar', 'Settings'].map((label) => ({
            label,
            run: () => ran.push(label),
          })),
        },
        { element: opener },
      ),
    );
    const menu = document.querySelector<HTMLElement>('[role="menu"]')!;
    const menuBox = menu.getBoundingClientRect();
    const openerBox = opener.getBoundingClientRect();
    expect(menuBox.bottom).toBeCloseTo(openerBox.top - 4, 0);
    expect(menuBox.left).toBeCloseTo(40, 0);

    await userEvent.keyboard('{ArrowDown}{ArrowDown}{End}{ArrowDown}{ArrowDown}');
    expect(document.querySelector('.kavra-menu-item-active')?.textContent).toBe('Open new pane');
    await userEvent.keyboard('{Enter}');
    expect(ran).toEqual(['Open new pane']);
    expect(document.querySelector('[role="menu"]')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('is a bottom sheet on a narrow window', async () => {
    await page.viewport(600, 760);
    try {
      appStore.width.value = window.innerWidth;
      act(() => render(<MenuLayer />, host));
      const opener = document.createElement('button');
      document.body.append(opener);
      act(() => openMenu({ label: 'Tab', items: [{ label: 'Close tab' }] }, { element: opener }));
      const box = document.querySelector('[role="menu"]')!.getBoundingClientRect();
      expect(box.width).toBe(600);
      await expect
        .poll(() => document.querySelector('[role="menu"]')!.getBoundingClientRect().bottom)
        .toBe(760);
    } finally {
      await page.viewport(1100, 760);
    }
  });
});

describe('tooltip in the real engine', () => {
  it('appears after the delay under a control, and above one at the bottom edge', async () => {
    const dispose = installTooltips({ canHover: () => true });
    try {
      const make = (css: Partial<CSSStyleDeclaration>, text: string) => {
        const button = document.createElement('button');
        button.textContent = text;
        button.dataset.tooltip = `${text} tooltip`;
        Object.assign(button.style, { position: 'fixed', left: '100px', height: '32px', ...css });
        document.body.append(button);
        return button;
      };
      const top = make({ top: '20px' }, 'Top');
      const bottom = make({ bottom: '4px' }, 'Bottom');
      const tip = document.querySelector<HTMLElement>('.kavra-tooltip')!;

      await userEvent.hover(top);
      expect(tip.hidden).toBe(true);
      await expect.poll(() => tip.hidden, { timeout: 2000 }).toBe(false);
      expect(tip.getBoundingClientRect().top).toBeGreaterThan(top.getBoundingClientRect().bottom);

      await userEvent.hover(bottom);
      // Playwright moves the pointer in one step, so a tooltip just shown makes
      // the next one appear at once. A WebDriver move crosses the window over
      // a few frames (30 ms each under Xvfb), which can outlast the warm-up
      // grace; there the next tooltip is only asked to appear.
      if (server.provider === 'playwright') expect(tip.hidden).toBe(false);
      else await expect.poll(() => tip.hidden, { timeout: 2000 }).toBe(false);
      expect(tip.textContent).toBe('Bottom tooltip');
      expect(tip.getBoundingClientRect().bottom).toBeLessThan(bottom.getBoundingClientRect().top);
    } finally {
      dispose();
    }
  });
});
