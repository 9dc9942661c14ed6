// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { useState } from 'preact/hooks';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TitlebarNavigation } from './navigation-bridge';
import { prefStore, prefWriter } from './prefs';
import { Rail, railUtilities } from './rail';
import { applyTheme, theme, toggleTheme } from './theme';
import { Workspace } from './workspace-layout';

let host: HTMLElement;
let navigation: TitlebarNavigation | null;
const saved: Record<string, unknown>[] = [];

beforeEach(() => {
  host = document.createElement('div');
  document.body.replaceChildren(host);
  navigation = null;
  (window as unknown as { __KAVRA_TITLEBAR__: unknown }).__KAVRA_TITLEBAR__ = {
    setNavigation: (next: TitlebarNavigation) => (navigation = next),
  };
  saved.length = 0;
  applyTheme('light');
  prefStore.install({ theme: 'light' });
  prefWriter.attach(async (next) => {
    saved.push({ ...next });
  });
});

afterEach(() => {
  act(() => render(null, host));
  prefWriter.attach(null);
  prefStore.clear();
  delete (window as unknown as { __KAVRA_TITLEBAR__?: unknown }).__KAVRA_TITLEBAR__;
});

function Harness({ showAllBooks, bookActive = false }: { showAllBooks: () => void; bookActive?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <Workspace
      rail={{
        top: [],
        bottom: [{ id: 'settings', label: 'Settings', icon: 'settings', run: () => setOpen(true) }],
      }}
      settingsOpen={open}
      closeSettings={() => setOpen(false)}
      bookActive={bookActive}
      showAllBooks={showAllBooks}
    >
      <p class="library">Library</p>
    </Workspace>
  );
}

const settingsButton = () => host.querySelector<HTMLButtonElement>('[data-tool="settings"]')!;
const panes = () => host.querySelector<HTMLElement>('.kavra-workspace-panes')!;

describe('settings page in the workspace', () => {
  it('takes the place of the panes, focuses its heading, and Back/Escape/title bar return', () => {
    const showAllBooks = vi.fn();
    act(() => render(<Harness showAllBooks={showAllBooks} />, host));
    expect(navigation?.canBack).toBe(false);

    for (const leave of ['button', 'escape', 'titlebar'] as const) {
      act(() => settingsButton().click());
      expect(settingsButton().getAttribute('aria-current')).toBe('page');
      expect(panes().hidden).toBe(true);
      expect(panes().inert).toBe(true);
      expect(document.activeElement?.textContent).toBe('Settings');
      expect(host.textContent).toContain('Preferences and backups for this vault.');
      expect(navigation?.canBack).toBe(true);
      expect(navigation?.canForward).toBe(false);
      act(() => {
        if (leave === 'button')
          [...host.querySelectorAll('button')].find((b) => b.textContent === 'Back to Read')!.click();
        if (leave === 'escape')
          document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
        if (leave === 'titlebar') navigation!.back();
      });
      expect(host.querySelector('.kavra-settings')).toBeNull();
      expect(panes().hidden).toBe(false);
    }
    expect(showAllBooks).not.toHaveBeenCalled();
  });

  it('in a browser tab the rail carries Back, in step with the title bar, and Forward stays off', () => {
    act(() => render(<Harness showAllBooks={() => {}} />, host));
    const nav = host.querySelector('[aria-label="Workspace navigation"]')!;
    const [back, forward] = [...nav.querySelectorAll('button')];
    expect(back!.disabled).toBe(true);
    expect(forward!.disabled).toBe(true);
    act(() => settingsButton().click());
    expect(back!.disabled).toBe(false);
    act(() => back!.click());
    expect(host.querySelector('.kavra-settings')).toBeNull();
    expect(back!.disabled).toBe(true);
  });

  it('with a book active, title bar Back shows all books', () => {
    const showAllBooks = vi.fn();
    act(() => render(<Harness showAllBooks={showAllBooks} bookActive />, host));
    expect(navigation?.canBack).toBe(true);
    act(() => navigation!.back());
    expect(showAllBooks).toHaveBeenCalledOnce();
  });

  it('the colour theme select switches the theme and stores it', () => {
    act(() => render(<Harness showAllBooks={() => {}} />, host));
    act(() => settingsButton().click());
    const select = host.querySelector<HTMLSelectElement>('#kavra-settings-theme')!;
    expect(select.value).toBe('light');
    act(() => {
      select.value = 'dark';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(theme.value).toBe('dark');
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(saved.at(-1)).toEqual({ theme: 'dark' });
  });
});

describe('rail utilities', () => {
  function renderRail() {
    const tools = railUtilities({
      theme: theme.value,
      toggleTheme: () => toggleTheme(prefStore),
      openSettings: () => {},
      busy: false,
      lock: { protected: true, run: async () => {} },
    });
    act(() =>
      render(
        <Rail top={[]} bottom={[tools.theme, tools.settings, tools.lock].filter((t) => t !== null)} />,
        host,
      ),
    );
    return host.querySelector<HTMLButtonElement>('[data-tool="theme"]')!;
  }

  it('the theme tool shows a moon when light and a sun, pressed, when dark', () => {
    let tool = renderRail();
    expect(tool.getAttribute('aria-pressed')).toBe('false');
    expect(tool.dataset.tooltip).toBe('Use dark theme');
    const moon = tool.innerHTML;
    act(() => tool.click());
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(saved.at(-1)).toEqual({ theme: 'dark' });
    tool = renderRail();
    expect(tool.getAttribute('aria-pressed')).toBe('true');
    expect(tool.dataset.tooltip).toBe('Use light theme');
    expect(tool.innerHTML).not.toBe(moon);
    expect(host.querySelector<HTMLElement>('[data-tool="lock"]')!.dataset.tooltip).toBe(
      'Lock · Ctrl/⌘ Shift L',
    );
  });
});
