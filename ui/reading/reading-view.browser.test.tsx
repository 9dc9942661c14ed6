// The whole reading view in the real engine, over real conversion: opening,
// saving, navigation by buttons and keys, comic direction, and coming back to
// the same sentence after closing and reopening.
import { render } from 'preact';
import { afterEach, describe, expect, it } from 'vitest';
import { DETAILS_PROPERTY_ID, defaultReadingState, type ReadingState, type Rec } from '../records';
import { note } from '../records/testing/fixtures';
import { png, zip } from '../formats/fixtures';
import type { ReadingController, StoredFile } from './controller';
import { ReadingView } from './reading-view';
import { anchorRect } from './anchor';
import { convertBook, type BookDocument } from '../formats';

const host = document.createElement('div');
host.style.width = '1000px';
host.style.height = '700px';
document.body.appendChild(host);

afterEach(() => render(null, host));

function book(details: Record<string, string> = {}): Rec {
  const properties = [
    {
      id: DETAILS_PROPERTY_ID,
      name: 'Record details',
      type: 'text' as const,
      value: JSON.stringify(details),
    },
  ];
  return note('note:b', 'Tale', { body: { folder: 'folder:notes-inbox', properties } });
}

/** A plain-text book of numbered sentences; long enough to make three parts. */
function longText(): string {
  const out: string[] = [];
  for (let i = 0; out.join('').length < 250_000; i++) {
    out.push(`Sentence ${i} tells of the river and the mill.${i % 5 === 4 ? '\n\n' : ' '}`);
  }
  return out.join('');
}

interface Store {
  stored: ReadingState | undefined;
  saves: ReadingState[];
}

async function until(check: () => boolean, what: string, ms = 5000) {
  const end = performance.now() + ms;
  while (!check()) {
    if (performance.now() > end) throw new Error(`Timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

async function mount(store: Store, options: { file?: StoredFile; body?: string; rec?: Rec } = {}) {
  let reader: ReadingController | undefined;
  render(
    <ReadingView
      book={options.rec ?? book()}
      file={options.file ?? null}
      body={options.body ?? ''}
      stored={store.stored}
      readStored={() => store.stored}
      save={async (_id, state) => {
        store.saves.push(state);
        store.stored = structuredClone(state);
      }}
      active
      onReady={(r) => (reader = r)}
    />,
    host,
  );
  await until(() => !!reader && !reader.loading.value, 'the book to open');
  await until(() => !!host.querySelector('.kavra-reading-surface, .kavra-comic-surface'), 'the surface');
  return reader!;
}

/** A conversion that waits until the test lets it go on. */
function held() {
  let release!: () => void;
  const gate = new Promise<void>((resolve) => (release = resolve));
  return {
    release,
    convert: async (bytes: Uint8Array, extension: string) => {
      await gate;
      return convertBook(bytes, extension);
    },
  };
}

/** Mounts a long text whose conversion is held: returns once its first section shows. */
async function mountPreview(
  store: Store,
  convert: (bytes: Uint8Array, ext: string) => Promise<BookDocument>,
) {
  let reader: ReadingController | undefined;
  render(
    <ReadingView
      book={book()}
      file={null}
      body={longText()}
      stored={store.stored}
      readStored={() => store.stored}
      save={async (_id, state) => {
        store.saves.push(state);
        store.stored = structuredClone(state);
      }}
      convert={convert}
      active
      onReady={(r) => (reader = r)}
    />,
    host,
  );
  await until(
    () =>
      !!host.querySelector('.kavra-reading-text')?.textContent &&
      !!host.querySelector('.kavra-reading-opening'),
    'the first section to show while the book converts',
  );
  expect(text('.kavra-reading-position')).toBe('Section 1 of 3');
  return reader!;
}

const press = (key: string, extra: KeyboardEventInit = {}) =>
  document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...extra }));

const text = (selector: string) => host.querySelector(selector)?.textContent ?? '';

describe('reading view', () => {
  it('opens a first reading at the details page and saves it at once', async () => {
    const store: Store = { stored: undefined, saves: [] };
    const reader = await mount(store, { body: longText(), rec: book({ page: '2', pages: '3' }) });
    expect(text('.kavra-reading-position')).toBe('Section 2 of 3');
    expect(text('.kavra-reader-footer')).toContain('TXT · 3 chapters');
    // A long text's first section shows before the book is ready; the page takes the keyboard once it is.
    await until(
      () => document.activeElement === host.querySelector('.kavra-reading-surface'),
      'the page to take the keyboard',
    );
    await reader.flush();
    expect(store.saves.at(-1)).toMatchObject({ section: 2, total: 3 });
    expect(text('.kavra-reader-footer')).toContain('Your reading stays on this device');
  });

  it('comes back to the same sentence after closing and reopening', async () => {
    const store: Store = { stored: undefined, saves: [] };
    let reader = await mount(store, { body: longText() });
    reader.setOptions({ layout: 'pages', size: 24 });
    for (let i = 0; i < 7; i++) press('ArrowRight');
    await reader.flush();
    const saved = store.stored!;
    expect(saved.anchor).toBeGreaterThan(0);
    const surfaceText = () => host.querySelector('.kavra-reading-text')!;
    const sentence = (at: number) => /Sentence \d+/.exec(surfaceText().textContent!.slice(at))![0];
    const before = sentence(saved.anchor!);
    render(null, host);

    reader = await mount(store, { body: longText() });
    const rect = anchorRect(surfaceText(), saved.anchor!)!;
    const box = host.querySelector('.kavra-reading-pager')!.getBoundingClientRect();
    expect(rect.left >= box.left && rect.right <= box.right).toBe(true);
    expect(sentence(saved.anchor!)).toBe(before);
    expect(text('.kavra-reading-progress')).toMatch(/^\d+% · 8 \/ \d+$/);
  });

  it('keeps the sentence on show when the window is resized', async () => {
    const store: Store = { stored: undefined, saves: [] };
    const reader = await mount(store, { body: longText() });
    reader.setOptions({ layout: 'pages' });
    for (let i = 0; i < 9; i++) press('ArrowRight');
    await reader.flush();
    const anchor = store.stored!.anchor!;
    const content = host.querySelector('.kavra-reading-text')!;
    const pager = () => host.querySelector('.kavra-reading-pager')!.getBoundingClientRect();
    const onPage = () => {
      const rect = anchorRect(content, anchor)!;
      return rect.left >= pager().left && rect.right <= pager().right;
    };
    expect(onPage()).toBe(true);
    // The resize notice comes with a frame (late in a busy WebKitGTK), the redraw 80 ms after it.
    const settled = async () => {
      for (let i = 0; i < 2; i++) await new Promise((r) => requestAnimationFrame(r));
      await new Promise((r) => setTimeout(r, 150));
    };
    host.style.width = '560px';
    await settled();
    await until(onPage, 'the sentence on the narrow page');
    host.style.width = '1000px';
    await settled();
    await until(onPage, 'the sentence on the wide page');
  });

  it('tracks the reader’s scrolling again after a burst of resizes', async () => {
    const store: Store = { stored: { ...defaultReadingState(), total: 3 }, saves: [] };
    const reader = await mount(store, { body: longText() });
    for (const width of [900, 800, 700, 1000]) {
      host.style.width = `${width}px`;
      await new Promise((r) => requestAnimationFrame(r));
    }
    await new Promise((r) => setTimeout(r, 300));
    const surface = host.querySelector<HTMLElement>('.kavra-reading-surface')!;
    surface.scrollTop = (surface.scrollHeight - surface.clientHeight) / 2;
    await until(() => Math.abs(reader.state.value.offset - 0.5) < 0.01, 'the scroll to be tracked');
    expect(reader.loop.dirty.value).toBe(true);
  });

  it('turns pages and sections with buttons and keys, and refuses a bad go-to', async () => {
    const store: Store = {
      stored: {
        ...defaultReadingState(),
        total: 3,
        options: { ...defaultReadingState().options, layout: 'pages' },
      },
      saves: [],
    };
    const reader = await mount(store, { body: longText() });
    const previous = host.querySelector<HTMLButtonElement>('button[aria-label="Previous"]')!;
    expect(previous.disabled).toBe(true);
    press('PageDown');
    await until(() => text('.kavra-reading-progress').includes('· 2 /'), 'the second page');
    expect(previous.disabled).toBe(false);
    press(' ', { shiftKey: true });
    await until(() => text('.kavra-reading-progress').includes('· 1 /'), 'the first page');

    const field = host.querySelector<HTMLInputElement>('input[aria-label="Go to chapter"]')!;
    field.value = '9';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.form!.requestSubmit();
    await until(() => text('[role="alert"]') === 'Choose a number from 1 to 3.', 'the go-to message');
    expect(field.value).toBe('1');

    // A change of place within the section (a scroll, a save) keeps what is typed.
    field.value = '3';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    reader.setOptions({ lineHeight: 1.9 });
    await new Promise((r) => setTimeout(r, 50));
    expect(field.value).toBe('3');
    field.form!.requestSubmit();
    await until(() => text('.kavra-reading-position') === 'Section 3 of 3', 'section 3');
    expect(reader.returns.value).toHaveLength(1);
    Array.from(host.querySelectorAll('button'))
      .find((b) => b.textContent?.includes('Return to reading'))!
      .click();
    await until(() => text('.kavra-reading-position') === 'Section 1 of 3', 'the return');
    expect(text('[role="status"]')).toBe('Returned to your earlier reading position.');
  });

  it('hides the controls in focus mode; Escape closes the panel first, then leaves focus mode', async () => {
    const store: Store = { stored: undefined, saves: [] };
    const focusCalls: boolean[] = [];
    let reader: ReadingController | undefined;
    render(
      <ReadingView
        book={book()}
        file={null}
        body="Some text."
        stored={undefined}
        readStored={() => store.stored}
        save={async () => undefined}
        active
        onFocusMode={(on) => focusCalls.push(on)}
        onReady={(r) => (reader = r)}
      />,
      host,
    );
    await until(() => !!reader && !reader.loading.value, 'the book to open');
    (host.querySelector('button[aria-label="Reading appearance"]') as HTMLButtonElement).click();
    await until(() => !!host.querySelector('[aria-label="Reading appearance"][role="region"]'), 'the panel');
    (host.querySelector('button[aria-label="Focus reading"]') as HTMLButtonElement).click();
    await until(() => !host.querySelector('.kavra-reader-bar'), 'focus mode');
    expect(host.querySelector('.kavra-reader-footer')).toBeNull();
    press('Escape');
    await until(() => !host.querySelector('[role="region"]'), 'the panel to close');
    expect(host.querySelector('.kavra-reader-bar')).toBeNull();
    press('Escape');
    await until(() => !!host.querySelector('.kavra-reader-bar'), 'focus mode to end');
    expect(focusCalls).toEqual([true, false]);
  });

  it('keeps a refused save with retry and discard; discarding adopts the stored place', async () => {
    const conflict =
      'Your reading position changed in another window. Use the saved position or keep this draft open.';
    const other = { ...defaultReadingState(), section: 3, total: 3 };
    const store: Store = { stored: { ...defaultReadingState(), total: 3 }, saves: [] };
    let refusals = 0;
    let reader: ReadingController | undefined;
    render(
      <ReadingView
        book={book()}
        file={null}
        body={longText()}
        stored={store.stored}
        readStored={() => store.stored}
        save={async () => {
          refusals++;
          // Another window saved meanwhile.
          store.stored = other;
          throw new Error(conflict);
        }}
        active
        onReady={(r) => (reader = r)}
      />,
      host,
    );
    await until(() => !!reader && !reader.loading.value, 'the book to open');
    reader!.next();
    await reader!.flush().catch(() => undefined);
    const alert = () => host.querySelector('div[role="alert"]');
    await until(() => !!alert(), 'the refusal');
    expect(alert()!.textContent).toContain(`${conflict} Your reading changes are still here.`);
    expect(text('.kavra-reader-footer')).toContain('Changes waiting to save');
    const button = (label: string) =>
      Array.from(alert()!.querySelectorAll('button')).find((b) => b.textContent === label)!;
    button('Retry save').click();
    await until(
      () => refusals === 2 && reader!.loop.status.value === 'failed',
      'the retry to be refused too',
    );
    await new Promise((r) => setTimeout(r, 50));
    await until(() => !!alert(), 'the refusal again');
    button('Discard unsaved changes').click();
    await until(() => !alert(), 'the alert to clear');
    expect(text('.kavra-reading-position')).toBe('Section 3 of 3');
    expect(text('.kavra-reader-footer')).toContain('Your reading stays on this device');
    expect(reader!.loop.currentBase).toBe(JSON.stringify(other));
  });

  it('ignores keys held with a modifier, typed into a field or meant for another tab; swipes turn pages', async () => {
    const paged = {
      ...defaultReadingState(),
      total: 3,
      options: { ...defaultReadingState().options, layout: 'pages' },
    };
    const store: Store = { stored: paged, saves: [] };
    const reader = await mount(store, { body: longText() });
    const page = () => reader.paging.value.page;
    press('ArrowRight', { altKey: true });
    press('ArrowRight', { ctrlKey: true });
    const field = host.querySelector<HTMLInputElement>('input[aria-label="Go to chapter"]')!;
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true }));
    await new Promise((r) => setTimeout(r, 50));
    expect(page()).toBe(1);

    const surface = host.querySelector<HTMLElement>('.kavra-reading-host')!;
    const swipe = (dx: number, dy: number, pointerType = 'touch') => {
      const at = { pointerId: 7, pointerType, bubbles: true, clientX: 500, clientY: 300 };
      surface.dispatchEvent(new PointerEvent('pointerdown', at));
      surface.dispatchEvent(new PointerEvent('pointerup', { ...at, clientX: 500 + dx, clientY: 300 + dy }));
    };
    swipe(-60, 0);
    swipe(-120, 50);
    swipe(-120, 0, 'mouse');
    expect(page()).toBe(1);
    swipe(-120, 20);
    expect(page()).toBe(2);
    swipe(90, 0);
    expect(page()).toBe(1);

    render(
      <ReadingView
        book={book()}
        file={null}
        body={longText()}
        stored={paged}
        readStored={() => paged}
        save={async () => undefined}
        active={false}
      />,
      host,
    );
    await until(() => !!host.querySelector('.kavra-reading-surface'), 'the inactive tab');
    await new Promise((r) => setTimeout(r, 100));
    press('ArrowRight');
    await new Promise((r) => setTimeout(r, 50));
    expect(text('.kavra-reading-progress')).toMatch(/· 1 \//);
  });

  it('finishes a book on its last page', async () => {
    const store: Store = { stored: undefined, saves: [] };
    const reader = await mount(store, { body: 'A short book.\n\nIt ends here.' });
    const finish = () =>
      Array.from(host.querySelectorAll('button')).find((b) => /Finish/.test(b.textContent ?? ''));
    finish()!.click();
    await until(() => finish()?.textContent?.trim() === 'Finished', 'Finished');
    expect(finish()!.disabled).toBe(true);
    expect(text('[role="status"]')).toBe('Book finished. Your place and highlights are saved.');
    await reader.flush();
    expect(store.stored).toMatchObject({ section: 1, total: 1, offset: 1 });
  });

  it('reads a comic right to left: ArrowRight goes back, and search is unavailable', async () => {
    const pages: Record<string, Uint8Array> = {};
    for (let i = 1; i <= 4; i++) pages[`p${i}.png`] = png(40, 60);
    const store: Store = {
      stored: {
        ...defaultReadingState(),
        section: 3,
        total: 4,
        options: { ...defaultReadingState().options, direction: 'rtl' },
      },
      saves: [],
    };
    await mount(store, { file: { name: 'c.cbz', bytes: zip(pages) } });
    expect(text('.kavra-reading-position')).toBe('Page 3 of 4');
    expect(text('.kavra-reading-progress')).toBe('75%');
    expect(host.querySelector('.kavra-comic-surface')!.getAttribute('dir')).toBe('rtl');
    press('ArrowRight');
    await until(() => text('.kavra-reading-position') === 'Page 2 of 4', 'page 2');
    press('ArrowLeft');
    press('ArrowLeft');
    await until(() => text('.kavra-reading-position') === 'Page 4 of 4', 'page 4');
    press('f', { ctrlKey: true });
    await until(
      () => text('[role="status"]') === 'Text search is unavailable for image-only comics.',
      'notice',
    );
  });

  it('fits a comic page whole or to the width, zooms, and starts each page at its left edge', async () => {
    const pages: Record<string, Uint8Array> = {};
    for (let i = 1; i <= 3; i++) pages[`p${i}.png`] = png(400, 600);
    const store: Store = { stored: undefined, saves: [] };
    const reader = await mount(store, { file: { name: 'c.cbz', bytes: zip(pages) } });
    const surface = host.querySelector<HTMLElement>('.kavra-comic-surface')!;
    const image = () => surface.querySelector('img')!;
    const inner = () => surface.clientWidth - 32;
    expect(surface.classList.contains('kavra-comic-fit-page')).toBe(true);
    expect(image().getBoundingClientRect().height).toBeLessThanOrEqual(surface.clientHeight - 32 + 1);
    reader.setOptions({ comicFit: 'width' });
    await until(() => Math.abs(image().getBoundingClientRect().width - inner()) < 2, 'fit width');
    reader.setOptions({ zoom: 200 });
    await until(() => Math.abs(image().getBoundingClientRect().width - 2 * inner()) < 2, 'zoom 200%');
    surface.scrollLeft = 300;
    reader.next();
    await until(() => text('.kavra-reading-position') === 'Page 2 of 3', 'page 2');
    expect(surface.scrollLeft).toBe(0);
    reader.setOptions({ comicFit: 'page' });
    expect(reader.options.value.zoom).toBe(0);
  });

  it('shows the section a long book opens at while the rest converts, and keeps that place', async () => {
    const store: Store = { stored: undefined, saves: [] };
    let reader = await mount(store, { body: longText() });
    reader.jumpTo({ section: 2, offset: 0 });
    await until(() => reader.state.value.section === 2, 'section 2');
    reader.setOptions({ layout: 'pages' });
    for (let i = 0; i < 3; i++) press('ArrowRight');
    await reader.flush();
    const saved = structuredClone(store.stored!);
    const surfaceText = () => host.querySelector('.kavra-reading-text');
    const sentence = () => {
      const at = saved.anchor ?? 0;
      return /Sentence \d+/.exec(surfaceText()!.textContent!.slice(at))![0];
    };
    const before = sentence();
    render(null, host);
    store.saves.length = 0;

    // What the reader sees while "Opening book…" is still up.
    const seen: string[] = [];
    const watch = new MutationObserver(() => {
      const shown = surfaceText()?.textContent;
      if (shown && host.querySelector('.kavra-reading-opening')) seen.push(shown.slice(0, 30));
    });
    watch.observe(host, { subtree: true, childList: true });
    reader = await mount(store, { body: longText() });
    watch.disconnect();
    expect(seen.length).toBeGreaterThan(0);
    expect(seen[0]).toBe(surfaceText()!.textContent!.slice(0, 30));
    expect(reader.state.value.section).toBe(2);
    expect(sentence()).toBe(before);
    const rect = anchorRect(surfaceText()!, saved.anchor!)!;
    const box = host.querySelector('.kavra-reading-pager')!.getBoundingClientRect();
    expect(rect.left >= box.left && rect.right <= box.right).toBe(true);
    // Nothing was stored while the book was not yet open.
    expect(store.saves).toEqual([]);
  });

  it('keeps what the reader did while the rest converted: place, selection, focus, open panel', async () => {
    const store: Store = { stored: undefined, saves: [] };
    const opening = held();
    const reader = await mountPreview(store, opening.convert);
    const surface = host.querySelector<HTMLElement>('.kavra-reading-surface')!;
    expect(document.activeElement).toBe(surface);
    // A first opening's place waits to be stored; it is not yet "on this device".
    expect(text('.kavra-reader-footer')).toContain('Changes waiting to save');

    host.querySelector<HTMLButtonElement>('button[aria-label="Reading appearance"]')!.click();
    await until(() => !!host.querySelector('.kavra-reading-panel'), 'the appearance panel');
    surface.focus();
    // The reader's own scroll, once the narrower page has settled at its place:
    // its resize notice comes with a frame, and the surface redraws 80 ms later.
    await until(() => surface.clientWidth < 1000, 'the page to narrow');
    for (let i = 0; i < 2; i++) await new Promise((r) => requestAnimationFrame(r));
    await new Promise((r) => setTimeout(r, 250));
    surface.scrollTop = (surface.scrollHeight - surface.clientHeight) / 2;
    await until(() => Math.abs(reader.state.value.offset - 0.5) < 0.01, 'the scroll to be tracked');
    const scrolled = surface.scrollTop;
    const paragraph = host.querySelector('.kavra-reading-text p:nth-of-type(400)')!;
    const selection = document.getSelection()!;
    selection.selectAllChildren(paragraph);
    const selected = selection.toString();
    expect(selected).toMatch(/^Sentence \d+/);

    opening.release();
    await until(() => !reader.loading.value && !host.querySelector('.kavra-reading-opening'), 'the book');
    await new Promise((r) => setTimeout(r, 100));
    expect(document.activeElement).toBe(surface);
    expect(host.querySelector('.kavra-reading-panel')).not.toBeNull();
    expect(surface.scrollTop).toBe(scrolled);
    expect(paragraph.isConnected).toBe(true);
    expect(selection.toString()).toBe(selected);
    // What is stored is where the reader went, not where the book first opened.
    await reader.flush();
    expect(store.stored).toMatchObject({ section: 1, total: 3 });
    expect(Math.abs(store.stored!.offset - 0.5)).toBeLessThan(0.01);
  });

  it.each([
    ['typed while the rest converts, asked for once it is ready', false],
    ['asked for while the rest converts', true],
  ])('takes the reader to a chapter %s', async (_name, askEarly) => {
    const store: Store = { stored: { ...defaultReadingState(), total: 3 }, saves: [] };
    const opening = held();
    const reader = await mountPreview(store, opening.convert);
    const field = host.querySelector<HTMLInputElement>('input[aria-label="Go to chapter"]')!;
    expect(field.disabled).toBe(false);
    field.focus();
    field.value = '3';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    if (askEarly) field.form!.requestSubmit();

    await new Promise((r) => setTimeout(r, 50));
    opening.release();
    await until(() => !reader.loading.value, 'the book');
    await new Promise((r) => setTimeout(r, 100));
    // The field keeps the number and the keyboard.
    expect(text('[role="alert"]')).toBe('');
    expect(field.value).toBe('3');
    expect(document.activeElement).toBe(field);
    if (!askEarly) field.form!.requestSubmit();
    await until(() => text('.kavra-reading-position') === 'Section 3 of 3', 'section 3');
    // Section 3 starts past the first two parts' sentences.
    expect(Number(/Sentence (\d+)/.exec(text('.kavra-reading-text'))![1])).toBeGreaterThan(3000);
    await reader.flush();
    expect(store.stored).toMatchObject({ section: 3, total: 3 });
    expect(reader.returns.value).toEqual([expect.objectContaining({ section: 1 })]);
  });

  it('a long book whose later part is refused shows the refusal, not the part shown meanwhile', async () => {
    const paragraphs = 'A paragraph of the manual, long enough to fill a line or two.\n\n'.repeat(2000);
    const file = {
      name: 'manual.md',
      bytes: new TextEncoder().encode(`${paragraphs}${'> '.repeat(200)}deep\n`),
    };
    let reader: ReadingController | undefined;
    let previewed = false;
    const watch = new MutationObserver(() => {
      if (host.querySelector('.kavra-reading-text')?.textContent) previewed = true;
    });
    watch.observe(host, { subtree: true, childList: true });
    render(
      <ReadingView
        book={book()}
        file={file}
        body=""
        stored={undefined}
        readStored={() => undefined}
        save={async () => undefined}
        active
        onReady={(r) => (reader = r)}
      />,
      host,
    );
    await until(() => !!reader && !reader.loading.value, 'the refusal');
    watch.disconnect();
    expect(previewed).toBe(true);
    expect(text('[role="alert"]')).toBe('This chapter is too complex to read');
    expect(host.querySelector('.kavra-reading-surface')).toBeNull();
  });

  it('shows an opening failure in the alert line', async () => {
    const store: Store = { stored: undefined, saves: [] };
    let reader: ReadingController | undefined;
    render(
      <ReadingView
        book={book()}
        file={{ name: 'x.epub', bytes: new Uint8Array([1, 2, 3]) }}
        body=""
        stored={undefined}
        readStored={() => store.stored}
        save={async () => undefined}
        active
        onReady={(r) => (reader = r)}
      />,
      host,
    );
    await until(() => !!reader && !reader.loading.value, 'the failure');
    expect(text('[role="alert"]')).not.toBe('');
    expect(host.querySelector('.kavra-reading-surface')).toBeNull();
  });
});
