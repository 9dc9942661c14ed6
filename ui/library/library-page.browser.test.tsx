// The library page in the real engine over the real converter, dispatcher and
// operations: import by the file input, the status line, rows, details, the
// Bookmarks view, removal and the pane limit.
import { signal } from '@preact/signals';
import { render } from 'preact';
import { afterEach, describe, expect, it } from 'vitest';
import { page, userEvent } from 'vitest/browser';
import { createClock, createDispatcher, newDocument, type Notebook, type VaultState } from '../records';
import { createMemoryBackend } from '../records/testing/memory-backend';
import { convertBook } from '../formats';
import { createLibrary } from './controller';
import { BookSidebar } from './book-sidebar';
import { LibraryPage } from './library-page';

const hosts: HTMLElement[] = [];
afterEach(() => {
  for (const host of hosts.splice(0)) {
    render(null, host);
    host.remove();
  }
});

function mount(openSettings: () => void = () => undefined, ownReadingView = false, sideBySide = false) {
  const backend = createMemoryBackend(newDocument());
  const state = signal<VaultState>(backend.state);
  const notebook = signal<Notebook | undefined>(backend.document.notebook);
  const prefs: Record<string, unknown> = {};
  const dispatch = createDispatcher({
    backend,
    clock: createClock(),
    actor: () => ({ who: 'vantel', device: 'test' }),
    publish: (next) => {
      notebook.value = backend.document.notebook;
      state.value = next;
    },
    showError: (message) => {
      throw new Error(`unexpected toast: ${message}`);
    },
  });
  const library = createLibrary({
    state,
    notebook,
    ready: signal(true),
    dispatch,
    prefs: { get: (key) => prefs[key], set: (key, value) => void (prefs[key] = value) },
    convertBook,
    saveUnsavedWork: async () => undefined,
    vaultIdle: async () => undefined,
    retryPreferences: async () => undefined,
  });
  const host = document.createElement('div');
  host.style.height = '700px';
  document.body.append(host);
  hosts.push(host);
  const sidebar = <BookSidebar library={library} />;
  const libraryPage = (
    <LibraryPage
      library={library}
      openSettings={openSettings}
      {...(ownReadingView ? {} : { renderBook: (id: string) => <p data-reading={id}>Reading view</p> })}
    />
  );
  // Side by side, as the workspace lays them out: each in a box of the window's height.
  if (sideBySide) host.style.display = 'flex';
  render(
    sideBySide ? (
      <>
        <div style={{ width: '280px', height: '100%' }}>{sidebar}</div>
        <div style={{ flex: '1', minWidth: '0', height: '100%' }}>{libraryPage}</div>
      </>
    ) : (
      <>
        {sidebar}
        {libraryPage}
      </>
    ),
    host,
  );
  return { host, library };
}

// A minute: a batch of 150 books takes about 2 s in Chromium and 12 s in
// WebKitGTK on an idle test machine, and the machines are shared.
async function until(check: () => boolean, what: string): Promise<void> {
  const deadline = performance.now() + 60_000;
  while (performance.now() < deadline) {
    if (check()) return;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  throw new Error(`Timed out waiting for ${what}`);
}

function choose(host: HTMLElement, files: File[]): void {
  const input = host.querySelector<HTMLInputElement>('input[data-import-input]')!;
  const transfer = new DataTransfer();
  for (const file of files) transfer.items.add(file);
  input.files = transfer.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
}

function button(host: ParentNode, label: string): HTMLButtonElement {
  const found = [...host.querySelectorAll('button')].find(
    (b) =>
      b.textContent?.trim() === label ||
      b.getAttribute('aria-label') === label ||
      // A book's button: "Open book" and its title begin its name, its byline follows.
      `Open book ${b.querySelector('.kavra-book-title')?.textContent}` === label,
  );
  if (!found) throw new Error(`No button ${label}`);
  return found;
}

const statusText = (host: HTMLElement) => host.querySelector('[role=status]')?.textContent ?? '';

describe('library page', () => {
  it('shows the first-run state, then imports a batch and reports the same file twice', async () => {
    // Side by side, so the list is on screen whatever the engine's font
    // metrics: rows below the view are not rendered.
    const { host } = mount(undefined, false, true);
    expect(host.textContent).toContain('Make room for your next read');
    expect(host.querySelector<HTMLInputElement>('input[data-import-input]')?.accept).toMatch(
      /^\.pdf,\.epub,/,
    );

    choose(host, [new File(['Call me Ishmael.'], 'Moby Dick.txt'), new File(['# Walden'], 'walden.md')]);
    await until(() => statusText(host).includes('2 books imported.'), 'the batch');
    // The list shows the new rows from the next frame on.
    await until(() => host.querySelectorAll('.kavra-book-row').length === 2, 'both rows');
    const rows = [...host.querySelectorAll('.kavra-book-row')].map((row) => row.textContent);
    expect(rows.join('|')).toContain('Moby Dick');
    expect(host.textContent).toContain('2 books');
    expect(host.textContent).toContain('Drop more books anywhere to add them to your collection.');

    choose(host, [new File(['Call me Ishmael.'], 'copy.txt')]);
    await until(
      () => statusText(host).includes('0 books imported · 1 already in your library.'),
      'the duplicate',
    );
  });

  it('shares one search between the book sidebar and the collection, and marks the open book', async () => {
    const { host } = mount();
    const sidebar = host.querySelector<HTMLElement>('[aria-label="Book list sidebar"]')!;
    expect(sidebar.textContent).toContain('Imported books appear here.');
    choose(host, [new File(['one'], 'Moby Dick.txt'), new File(['two'], 'Walden.txt')]);
    await until(() => statusText(host).includes('2 books imported.'), 'the batch');
    const search = sidebar.querySelector<HTMLInputElement>('input[type=search]')!;
    search.value = 'moby';
    search.dispatchEvent(new Event('input', { bubbles: true }));
    await until(() => host.querySelectorAll('.kavra-book-row').length === 1, 'the filtered collection');
    expect(sidebar.querySelectorAll('li')).toHaveLength(1);
    search.value = 'nothing like it';
    search.dispatchEvent(new Event('input', { bubbles: true }));
    await until(() => sidebar.textContent?.includes('No matching books.') ?? false, 'the empty sidebar');
    expect(host.textContent).toContain('No books found');
    button(host, 'Reset collection filters').click();
    await until(() => sidebar.querySelectorAll('li').length === 2, 'the whole list');
    button(sidebar, 'Open book Walden').click();
    await until(
      () => button(sidebar, 'Open book Walden').getAttribute('aria-current') === 'page',
      'the mark',
    );
  });

  it('lists failed files with Skip, and clears them', async () => {
    const { host, library } = mount();
    choose(host, [new File([new Uint8Array([0x63, 0xe9])], 'latin.txt'), new File(['fine'], 'fine.txt')]);
    await until(() => statusText(host).includes('1 book imported · 1 could not be imported.'), 'the batch');
    const area = host.querySelector<HTMLElement>('.kavra-import-failures')!;
    expect(area.getAttribute('role')).toBe('alert');
    expect(area.textContent).toContain(
      '1 book could not be imported. The other books in this batch were processed.',
    );
    expect(area.textContent).toContain(
      'This text uses an unsupported character encoding. Try a UTF-8 or UTF-16 copy.',
    );
    expect(statusText(host)).toContain('1 book imported · 1 could not be imported.');

    button(host, 'Open book fine').click();
    await until(() => host.querySelector('.kavra-library-alert') !== null, 'the blocked navigation');
    expect(host.querySelector('.kavra-library-alert')?.textContent).toContain(
      'Some books could not be imported. Retry or clear the pending imports in your library.',
    );

    button(area, 'Clear pending imports').click();
    await until(() => library.queue.view.value.failed.length === 0, 'the cleared list');
    button(host, 'Open book fine').click();
    await until(() => host.querySelector('[data-reading]') !== null, 'the reading view');
  });

  it('opens details, bookmarks the book, and removes it after asking', async () => {
    const { host } = mount();
    choose(host, [new File(['x'.repeat(3000)], 'Essays.txt')]);
    await until(() => statusText(host).includes('1 book imported.'), 'the import');
    button(host, 'More info about Essays').click();
    await until(() => host.querySelector('[aria-label="Book details"]') !== null, 'the sidebar');
    const details = host.querySelector<HTMLElement>('[aria-label="Book details"]')!;
    expect(details.textContent).toContain('Unknown author');
    expect(details.textContent).toContain('Read book');
    expect(details.textContent).toContain('2.9 KB');
    expect(details.textContent).toContain('Not started');

    button(details, 'Bookmark book').click();
    await until(() => details.textContent?.includes('Remove bookmark') ?? false, 'the bookmark');

    button(details, 'Remove book').click();
    await until(() => host.querySelector('dialog')?.open === true, 'the question');
    const dialog = host.querySelector('dialog')!;
    expect(dialog.open).toBe(true);
    expect(dialog.textContent).toContain(
      'Remove “Essays” and its imported copy from this library? The original file on your computer is kept.',
    );
    button(dialog, 'Remove book').click();
    await until(
      () => host.textContent?.includes('Make room for your next read') ?? false,
      'the empty library',
    );
  });

  it('searches books and commands from Ctrl+K, and cycles and closes tabs by keyboard', async () => {
    let settings = 0;
    const { host, library } = mount(() => void (settings += 1));
    choose(host, [new File(['one'], 'Persuasion.txt'), new File(['two'], 'Emma.txt')]);
    await until(() => statusText(host).includes('2 books imported.'), 'the batch');
    const press = (key: string, extra: KeyboardEventInit = {}) =>
      window.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey: true, bubbles: true, ...extra }));
    const type = async (text: string) => {
      const input = host.querySelector<HTMLInputElement>('dialog input')!;
      input.value = text;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      await until(() => host.querySelector('[role=option]') !== null || text === 'zzz', 'results');
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    };

    // The page listens for keys from an effect, which runs after the first frame.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    press('k');
    await until(() => host.querySelector('dialog')?.open === true, 'the palette');
    expect(host.querySelector('dialog')?.getAttribute('aria-label')).toBe('Search books and commands');
    await type('> sett');
    await until(() => settings === 1 && !library.paletteOpen.value, 'the command');

    press('k');
    await until(() => host.querySelector('dialog')?.open === true, 'the palette again');
    await type('persu');
    await until(() => host.querySelector('[data-reading]') !== null, 'the book');
    await library.openBook(library.books.value.find((b) => b.title === 'Emma')!.id);
    const tabs = () => library.layout.value.panes[0]!.tabs.length;
    expect(tabs()).toBe(2);
    const before = library.activeTab.value;
    press('Tab');
    await until(() => library.activeTab.value !== before, 'the next tab');
    press('w');
    await until(() => tabs() === 1, 'the closed tab');
  });

  it('opens a book tab in the reading view', async () => {
    const { host } = mount(undefined, true);
    choose(host, [new File(['Call me Ishmael. Some years ago.'], 'Moby Dick.txt')]);
    await until(() => statusText(host).includes('1 book imported.'), 'the import');
    button(host, 'Open book Moby Dick').click();
    await until(
      () => host.querySelector('.kavra-pane-body')?.textContent?.includes('Call me Ishmael.') ?? false,
      'the text',
    );
    expect(host.querySelector('.kavra-book-header-title')?.textContent).toBe('Moby Dick');
  });

  it('refuses a fourth pane in the alert line', async () => {
    const { host } = mount();
    button(host, 'Open new pane').click();
    await until(() => host.querySelectorAll('.kavra-reading-pane').length === 2, 'a second pane');
    button(host, 'Open new pane').click();
    await until(() => host.querySelectorAll('.kavra-reading-pane').length === 3, 'a third pane');
    expect(() => button(host, 'Open new pane')).toThrow();
  });
  it('shows a long list a screenful at a time, yet scrolling and Tab reach every book', async () => {
    await page.viewport(1100, 760);
    const { host, library } = mount(undefined, false, true);
    const count = 150;
    choose(
      host,
      Array.from(
        { length: count },
        (_, i) => new File([`Body ${i}`], `Book ${String(i + 1).padStart(3, '0')}.txt`),
      ),
    );

    await until(() => statusText(host).includes(`${count} books imported.`), 'the batch');

    const order = library.list.value.map((book) => book.title);
    const collection = host.querySelector<HTMLElement>('.kavra-collection .kavra-book-list')!;
    const sidebar = host.querySelector<HTMLElement>('.kavra-book-sidebar-list')!;
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

    for (const [name, list, scroller] of [
      ['collection', collection, host.querySelector<HTMLElement>('.kavra-pane-body')!],
      ['sidebar', sidebar, sidebar.parentElement!],
    ] as const) {
      const rows = () => [...list.children] as HTMLElement[];
      const titles = () => rows().map((row) => row.querySelector('.kavra-book-title')?.textContent);
      expect(rows().length, name).toBeGreaterThan(0);
      expect(rows().length, name).toBeLessThan(count);
      expect(titles(), name).toEqual(order.slice(0, rows().length));
      expect(rows()[0]!.getAttribute('aria-setsize'), name).toBe(String(count));
      // The list keeps the height of every row, so the scroll bar tells the truth.
      const rowHeight = rows()[0]!.getBoundingClientRect().height;
      expect(Math.abs(list.scrollHeight - count * rowHeight), name).toBeLessThan(3);

      scroller.scrollTop = scroller.scrollHeight;

      await until(() => titles().at(-1) === order.at(-1), `the last book in the ${name}`);
      expect(rows().at(-1)!.getAttribute('aria-posinset'), name).toBe(String(count));
      // The last row sits where a full list would put it.
      const contentTop =
        list.getBoundingClientRect().top + list.clientTop - (list === scroller ? list.scrollTop : 0);
      const lastBottom = rows().at(-1)!.getBoundingClientRect().bottom - contentTop;
      expect(Math.abs(lastBottom - count * rowHeight), name).toBeLessThan(3);
      scroller.scrollTop = 0;
      await until(() => titles()[0] === order[0], `the first book in the ${name}`);
    }

    // Tab from the first row walks on past the rows that were first on screen.
    const shown = collection.children.length;
    collection.querySelector<HTMLButtonElement>('.kavra-book-open')!.focus();
    for (let i = 0; i < shown * 2 + 4; i += 1) {
      await userEvent.tab();
      await frame();
    }
    const focused = document.activeElement?.closest('li');
    expect(focused?.parentElement).toBe(collection);
    expect(Number(focused?.getAttribute('aria-posinset'))).toBeGreaterThan(shown);
  });
});
