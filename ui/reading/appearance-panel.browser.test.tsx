// The appearance panel over a real reading view: presets, theme, contrast
// line, a slider that applies when let go, and the reset.
import { render } from 'preact';
import { afterEach, expect, it } from 'vitest';
import { note } from '../records/testing/fixtures';
import type { ReadingController } from './controller';
import { ReadingView } from './reading-view';

const host = document.createElement('div');
host.style.width = '1000px';
host.style.height = '700px';
document.body.appendChild(host);
afterEach(() => render(null, host));

async function until(check: () => boolean, what: string) {
  const end = performance.now() + 5000;
  while (!check()) {
    if (performance.now() > end) throw new Error(`Timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

it('applies presets, themes, sliders and the reset, and shows the contrast of custom colours', async () => {
  let reader: ReadingController | undefined;
  render(
    <ReadingView
      book={note('note:b', 'Tale')}
      file={null}
      body={'A paragraph of the tale.\n\n'.repeat(200)}
      stored={undefined}
      readStored={() => undefined}
      save={async () => undefined}
      active
      onReady={(r) => (reader = r)}
    />,
    host,
  );
  await until(() => !!reader && !reader.loading.value, 'the book');
  (host.querySelector('button[aria-label="Reading appearance"]') as HTMLButtonElement).click();
  const panel = () => host.querySelector('[role="region"][aria-label="Reading appearance"]')!;
  await until(() => !!host.querySelector('[role="region"]'), 'the panel');
  const surface = host.querySelector<HTMLElement>('.kavra-reading-surface')!;

  const preset = Array.from(panel().querySelectorAll('button')).find((b) => b.textContent === 'Sepia')!;
  preset.click();
  await until(() => reader!.state.value.options.theme === 'sepia', 'the preset');
  expect(reader!.state.value.options).toMatchObject({ paperColor: '#f2e8d3', textColor: '#42392d' });
  expect(surface.style.getPropertyValue('--reading-paper')).toBe('#f2e8d3');
  await until(() => /Colour contrast \d+\.\d:1/.test(panel().textContent ?? ''), 'the contrast line');

  const theme = Array.from(panel().querySelectorAll('label')).find((l) =>
    l.textContent?.startsWith('Theme'),
  )!;
  const select = theme.querySelector('select')!;
  select.value = 'dark';
  select.dispatchEvent(new Event('change', { bubbles: true }));
  await until(() => reader!.state.value.options.theme === 'dark', 'the theme');
  expect(reader!.state.value.options.paperColor).toBeUndefined();
  expect(surface.style.getPropertyValue('--reading-paper')).toBe('#191a1b');
  await until(() => !/Colour contrast/.test(panel().textContent ?? ''), 'the contrast line to go');

  const size = panel().querySelector<HTMLInputElement>('#kavra-reading-size')!;
  size.value = '30';
  size.dispatchEvent(new Event('input', { bubbles: true }));
  await until(() => /Text size 30px/.test(panel().textContent ?? ''), 'the shown value');
  expect(reader!.options.value.size).toBe(20);
  size.dispatchEvent(new Event('change', { bubbles: true }));
  await until(() => reader!.options.value.size === 30, 'the size');
  expect(surface.style.getPropertyValue('--reading-size')).toBe('30px');

  const reset = Array.from(panel().querySelectorAll('button')).find(
    (b) => b.textContent === 'Reset appearance',
  )!;
  reset.click();
  await until(() => reader!.options.value.size === 20, 'the reset');
  expect(reader!.state.value.options).toEqual({
    font: 'serif',
    size: 20,
    lineHeight: 1.8,
    width: 680,
    theme: 'auto',
    layout: 'scroll',
    zoom: 0,
  });
});
