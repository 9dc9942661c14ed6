// @vitest-environment happy-dom
import { signal } from '@preact/signals';
import { render } from 'preact';
import { afterEach, describe, expect, it } from 'vitest';
import { defaultReadingState, type ReadingState } from '../records';
import { SaveLoop } from './save-loop';
import { registerReadingWork, RECOVERY_FILE, type UnsavedWork } from './unsaved';
import { UNSAVED_WORK_NOTE, UnsavedWorkPanel } from './unsaved-work-panel';

const host = document.createElement('div');
document.body.appendChild(host);
afterEach(() => render(null, host));

function registry() {
  const entries = signal<readonly UnsavedWork[]>([]);
  return {
    entries,
    add: (entry: UnsavedWork) => (entries.value = [...entries.peek(), entry]),
    remove: (entry: UnsavedWork) => (entries.value = entries.peek().filter((e) => e !== entry)),
  };
}

/** A reading view's real entry over a real save loop whose saves the test answers. */
function readingWork(list: ReturnType<typeof registry>, title: string) {
  const answers: Array<() => void> = [];
  const state: ReadingState = { ...defaultReadingState(), section: 4, total: 9 };
  const loop = new SaveLoop({
    bookId: 'note:b',
    base: null,
    current: () => state,
    delayMs: 60_000,
    save: () =>
      new Promise<void>((resolve, reject) => {
        answers.push(() => resolve());
        answers.push(() => reject(new Error('The vault is busy.')));
      }),
  });
  const work = registerReadingWork({
    title,
    file: 'tale.txt',
    loop,
    state: () => state,
    discard: async () => {
      await loop.discard(() => undefined);
    },
    registry: list,
  });
  return {
    loop,
    work,
    /** Settles the save in flight: `true` stores it, `false` refuses it. */
    answer(stored: boolean) {
      const pair = answers.splice(0, 2);
      pair[stored ? 0 : 1]?.();
    },
  };
}

const button = (name: string) =>
  [...host.querySelectorAll('button')].find((b) => b.textContent === name) as HTMLButtonElement;
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('UnsavedWorkPanel', () => {
  it('lists only closed editors with unsaved changes', async () => {
    const list = registry();
    const open = readingWork(list, 'Open tale');
    const clean = readingWork(list, 'Clean tale');
    const left = readingWork(list, 'Left tale');
    open.loop.changed();
    left.loop.changed();
    render(<UnsavedWorkPanel entries={list.entries} />, host);
    expect(host.textContent).toBe('');

    clean.work.close();
    left.work.close();
    await settle();
    expect(list.entries.value.map((e) => e.title)).toEqual(['Reading: Open tale', 'Reading: Left tale']);
    expect(host.querySelector('h2')?.textContent).toBe('Unsaved work');
    expect(host.textContent).toContain(UNSAVED_WORK_NOTE);
    expect([...host.querySelectorAll('.kavra-unsaved-title')].map((el) => el.textContent)).toEqual([
      'Reading: Left tale',
    ]);
  });

  it('shows a failed save beside the entry and drops the entry once a retry stores it', async () => {
    const list = registry();
    const tale = readingWork(list, 'Tale');
    tale.loop.changed();
    tale.work.close();
    render(<UnsavedWorkPanel entries={list.entries} />, host);

    button('Save recovered work').click();
    await settle();
    expect(button('Save recovered work').disabled).toBe(true);
    tale.answer(false);
    await settle();
    expect(host.querySelector('[role="alert"]')?.textContent).toBe(
      'The vault is busy. Your reading changes are still here.',
    );
    expect(list.entries.value).toHaveLength(1);

    button('Save recovered work').click();
    await settle();
    tale.answer(true);
    await settle();
    await settle();
    expect(list.entries.value).toEqual([]);
    expect(host.textContent).toBe('');
  });

  it('downloads the recovery copy and discards only on request', async () => {
    const list = registry();
    const tale = readingWork(list, 'Tale');
    tale.loop.changed();
    tale.work.close();
    render(<UnsavedWorkPanel entries={list.entries} />, host);

    const downloads: Array<{ name: string; href: string }> = [];
    const onClick = (event: Event) => {
      const link = event.target as HTMLAnchorElement;
      if (link.download) downloads.push({ name: link.download, href: link.href });
      event.preventDefault();
    };
    document.addEventListener('click', onClick, true);
    try {
      button('Download recovered copy').click();
    } finally {
      document.removeEventListener('click', onClick, true);
    }
    expect(downloads).toHaveLength(1);
    expect(downloads[0]?.name).toBe(RECOVERY_FILE);
    expect(downloads[0]?.href).toMatch(/^blob:/);
    expect(list.entries.value).toHaveLength(1);

    button('Discard recovered work').click();
    await settle();
    await settle();
    expect(list.entries.value).toEqual([]);
    expect(host.textContent).toBe('');
  });
});
