// Saved places, highlights, notes and in-book search in the built app: a
// highlight painted again after a reload, the mark limit and a duplicate
// place, the 100-match limit, a hit painted over a highlight, PDF marks on
// the text layer, Ctrl+F, the export files and the annotation notebook.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Locator, Page } from '@playwright/test';
import { corpus, corpusDir, engine, expect, importBooks, openApp, test } from './fixtures';

const collection = (page: Page) => page.getByRole('region', { name: /^(All books|Bookmarks)$/ }).first();
const reader = (page: Page) => page.locator('.kavra-reader');
const notice = (page: Page) => reader(page).locator('.kavra-reading-notice');
const refusal = (page: Page) => reader(page).locator('.kavra-reading-refusal');
const painted = (page: Page, kind: 'highlight' | 'search') =>
  page.locator(`mark[data-reader-mark="${kind}"]`);

/** The computed background of the first element a locator finds. */
const background = (locator: Locator) => locator.evaluate((el) => getComputedStyle(el).backgroundColor);

async function importBook(page: Page, name: string, buffer: Buffer, title: string, mimeType = 'text/plain') {
  await importBooks(page, { name, mimeType, buffer });
  // A PDF's import opens it in the library's PDF module, slow on a busy machine.
  await expect(collection(page).getByRole('button', { name: `Open book ${title}` })).toBeVisible({
    timeout: 30_000,
  });
}

async function openBook(page: Page, title: string) {
  await collection(page)
    .getByRole('button', { name: `Open book ${title}` })
    .click();
  await expect(page.locator('.kavra-reading-surface, .kavra-pdf-surface')).toBeVisible();
}

/** After a reload the workspace comes back with the book open where it was. */
async function reopenedBook(page: Page, title: string) {
  await expect(page.getByRole('tab', { name: title, selected: true })).toBeVisible();
  await expect(page.locator('.kavra-reading-surface, .kavra-pdf-surface')).toBeVisible();
}

async function savedOnDevice(page: Page) {
  await expect(page.locator('.kavra-reader-footer')).toContainText('Your reading stays on this device');
}

/**
 * Selects the `occurrence`-th appearance of `needle` in the text of the
 * element `selector` (counted over its text nodes, across elements), as a
 * reader dragging over it would.
 */
async function selectText(page: Page, selector: string, needle: string, occurrence = 0): Promise<void> {
  const found = await page.evaluate(
    ({ selector, needle, occurrence }) => {
      const root = document.querySelector(selector);
      if (!root) return false;
      const runs: Text[] = [];
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) runs.push(node as Text);
      const text = runs.map((run) => run.data).join('');
      let at = -1;
      for (let i = 0; i <= occurrence; i++) {
        at = text.indexOf(needle, at + 1);
        if (at < 0) return false;
      }
      const point = (index: number, end: boolean): [Node, number] => {
        let counted = 0;
        for (const run of runs) {
          if (index < counted + run.length || (end && index === counted + run.length))
            return [run, index - counted];
          counted += run.length;
        }
        return [runs.at(-1)!, runs.at(-1)!.length];
      };
      const range = document.createRange();
      range.setStart(...point(at, false));
      range.setEnd(...point(at + needle.length, true));
      const selection = document.getSelection()!;
      selection.removeAllRanges();
      selection.addRange(range);
      return true;
    },
    { selector, needle, occurrence },
  );
  expect(found, `"${needle}" in ${selector}`).toBe(true);
}

/** The painted text of every mark of a kind, joined per mark id. */
async function paintedById(page: Page, kind: 'highlight' | 'search'): Promise<Record<string, string>> {
  return page.evaluate((kind) => {
    const out: Record<string, string> = {};
    for (const mark of document.querySelectorAll(`mark[data-reader-mark="${kind}"]`)) {
      const id = mark.getAttribute('data-mark-id') ?? '';
      out[id] = (out[id] ?? '') + mark.textContent;
    }
    return out;
  }, kind);
}

function epubPath(name: string): string {
  const [row] = corpus((entry) => entry.path === `epub/${name}`);
  test.skip(!row, `epub/${name} is not in the corpus`);
  return row!.file;
}

/**
 * Chromium reports the style attributes of EPUB chapters parsed into the
 * converter's inert document against the window's style policy; nothing is
 * applied or lost by it, so only that report is let through.
 */
function allowChapterStyles(consoleWatch: { allow(pattern: RegExp): void }) {
  consoleWatch.allow(/Applying inline style violates .*'style-src 'self''/);
  consoleWatch.allow(/CSP violation: style-src-(attr|elem) blocked inline/);
}

test('a highlight in an EPUB is painted over the same words after a reload', async ({
  page,
  consoleWatch,
}) => {
  allowChapterStyles(consoleWatch);
  const path = epubPath('idpf-moby-dick.epub');
  await openApp(page);
  await importBook(page, 'moby-dick.epub', readFileSync(path), 'Moby-Dick', 'application/epub+zip');
  await openBook(page, 'Moby-Dick');
  await page.getByRole('textbox', { name: 'Go to chapter' }).fill('6');
  await page.getByRole('textbox', { name: 'Go to chapter' }).press('Enter');
  await expect(page.locator('.kavra-reading-position')).toHaveText('Section 6 of 142');
  const passage = 'Call me Ishmael. Some years ago';
  await selectText(page, '.kavra-reading-text', passage);
  await page.locator('.kavra-reading-surface').focus();
  await page.keyboard.press('Control+Shift+H');
  await expect(notice(page)).toHaveText('Passage highlighted.');
  expect(Object.values(await paintedById(page, 'highlight'))).toEqual([passage]);
  expect(await page.evaluate(() => document.getSelection()?.isCollapsed ?? true)).toBe(true);
  await savedOnDevice(page);
  await expect(page.locator('.kavra-reader-footer')).toContainText('Your reading stays on this device');

  await page.reload();
  await reopenedBook(page, 'Moby-Dick');
  await expect(page.locator('.kavra-reading-position')).toHaveText('Section 6 of 142');
  await expect(painted(page, 'highlight').first()).toBeVisible();
  expect(Object.values(await paintedById(page, 'highlight'))).toEqual([passage]);
  await page.getByRole('button', { name: 'Saved places & highlights' }).click();
  const panel = page.getByRole('region', { name: 'Saved places & highlights' });
  await expect(panel.getByRole('heading', { name: 'Highlighted passage · 6' })).toBeVisible();
  await expect(panel.getByRole('button', { name: /^Go to Highlighted passage/ })).toHaveText(passage);
});

/** A text book of numbered sentences in paragraphs; `extra` adds words to some sentences. */
function tale(chars: number, extra: (i: number) => string = () => ''): Buffer {
  const parts: string[] = [];
  let length = 0;
  for (let i = 0; length < chars; i++) {
    const sentence = `Sentence ${i} follows the river past the mill.${extra(i)}${i % 5 === 4 ? '\n\n' : ' '}`;
    parts.push(sentence);
    length += sentence.length;
  }
  return Buffer.from(parts.join(''), 'utf8');
}

test('a place saved twice and a 201st mark are refused with their sentences', async ({ page }) => {
  // Two hundred places are made one key press at a time.
  test.setTimeout(engine === 'webkitgtk' ? 600_000 : 180_000);
  await openApp(page);
  // Four sections of about 100,000 characters.
  await importBook(page, 'mark-tale.txt', tale(390_000), 'mark-tale');
  await openBook(page, 'mark-tale');
  await expect(page.locator('.kavra-reading-position')).toHaveText('Section 1 of 4');
  await page.locator('.kavra-reading-surface').focus();
  await page.keyboard.press('Control+d');
  await expect(notice(page)).toHaveText('Reading place added.');
  await page.keyboard.press('Control+d');
  await expect(refusal(page)).toHaveText('This place is already saved.');
  const panel = page.getByRole('region', { name: 'Saved places & highlights' });
  await expect(panel.getByRole('heading', { name: 'Saved place · 1' })).toBeVisible();
  await expect(panel.getByRole('button', { name: /^Go to Saved place/ })).toHaveText('Chapter 1 · Part 1');

  // 199 more places, 0.02 apart (a place is the first line on screen, so
  // places barely over 0.01 apart could meet): 50 more in this section, 51
  // in each of the next two, 47 in the fourth.
  // A few places per script: a long script would outlast WebDriver's limit.
  const STEPS = 50;
  const placesIn = (section: number, from: number, to: number) =>
    page.evaluate(
      async ({ section, from, to, steps }) => {
        const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        const position = () => document.querySelector('.kavra-reading-position')!.textContent;
        const marks = () => document.querySelectorAll('.kavra-mark').length;
        if (position() !== `Section ${section} of 4`) {
          document.querySelector<HTMLButtonElement>('button[aria-label="Next"]')!.click();
          while (position() !== `Section ${section} of 4`) await frames();
          // The view restores the new section's place over the next frames; a
          // scroll in that moment is part of the restore, not a move.
          await frames();
        }
        const surface = document.querySelector('.kavra-reading-surface')!;
        for (let i = from; i <= to; i++) {
          const target = ((surface.scrollHeight - surface.clientHeight) * i) / steps;
          // The view takes the scroll as the reader's move a frame or two later
          // (more on a busy machine): until then the place is the one before.
          // A place the view is still restoring (a new section, a panel that
          // narrowed the page) can win over the scroll, or the scroll can come
          // while the view draws and be left to the next one: each try scrolls
          // again, a pixel either way.
          const before = marks();
          for (let tries = 0; tries < 50 && marks() === before; tries++) {
            surface.scrollTop = target + (tries % 2);
            await frames();
            document.dispatchEvent(new KeyboardEvent('keydown', { key: 'd', ctrlKey: true, bubbles: true }));
            await frames();
          }
        }
        return marks();
      },
      { section, from, to, steps: STEPS },
    );
  for (const [section, from, to] of [
    [1, 1, STEPS],
    [2, 0, STEPS],
    [3, 0, STEPS],
    [4, 0, 46],
  ] as const) {
    for (let at = from; at <= to; at += 10) await placesIn(section, at, Math.min(to, at + 9));
  }
  const made = (await panel.locator('.kavra-mark').count()) - 1;
  expect(made).toBe(199);
  await expect(panel.locator('.kavra-mark')).toHaveCount(200);
  await page.locator('.kavra-reading-surface').evaluate((surface) => {
    surface.scrollTop = surface.scrollHeight;
  });
  await expect(page.locator('.kavra-reading-progress')).toHaveText('100%');
  await page.locator('.kavra-reading-surface').focus();
  await page.keyboard.press('Control+d');
  await expect(refusal(page)).toHaveText('Keep up to 200 saved places and highlights per book.');
  await selectText(page, '.kavra-reading-text', 'follows the river');
  await page.keyboard.press('Control+Shift+H');
  await expect(refusal(page)).toHaveText('Keep up to 200 saved places and highlights per book.');
  await expect(panel.locator('.kavra-mark')).toHaveCount(200);
});

test('a search of 150 matches shows 100, and a highlight over the chosen hit paints the hit amber', async ({
  page,
}) => {
  let lanterns = 0;
  const book = tale(250_000, (i) =>
    i % 30 === 7 && lanterns < 150 ? (lanterns++, ' A Lantern glows.') : '',
  );
  expect(lanterns).toBe(150);
  await openApp(page);
  await importBook(page, 'lantern-tale.txt', book, 'lantern-tale');
  await openBook(page, 'lantern-tale');
  await page.locator('.kavra-reading-surface').focus();
  await page.keyboard.press('Control+f');
  const find = page.getByRole('region', { name: 'Find in book' });
  const field = find.getByRole('searchbox', { name: 'Search this book' });
  await expect(field).toBeFocused();
  await field.fill('lantern');
  await field.press('Enter');
  await expect(find.getByRole('status')).toHaveText('Showing the first 100 matches.');
  const results = find.getByRole('list', { name: 'Search results' }).getByRole('button');
  await expect(results).toHaveCount(100);
  await expect(results.nth(80)).toContainText('Chapter 2');
  await expect(results.nth(80).locator('mark')).toHaveText('Lantern');

  await results.nth(80).click();
  await expect(page.locator('.kavra-reading-position')).toHaveText('Section 2 of 3');
  await expect(painted(page, 'search')).toHaveText('Lantern');
  // The hit is brought to the middle of the reading area.
  const [hitY, top, bottom] = await page.evaluate(() => {
    const hit = document.querySelector('mark[data-reader-mark="search"]')!.getBoundingClientRect();
    const area = document.querySelector('.kavra-reading-surface')!.getBoundingClientRect();
    return [hit.top + hit.height / 2, area.top, area.bottom];
  });
  expect(Math.abs(hitY - (top + bottom) / 2)).toBeLessThan(40);
  await expect(page.getByRole('button', { name: 'Return to reading position' })).toBeVisible();

  // A passage from the sentence before to the middle of the hit.
  const sentence = await painted(page, 'search').evaluate((hit) => {
    const text = hit.parentElement!.textContent!;
    return text.slice(text.lastIndexOf('mill.', text.indexOf('Lantern')), text.indexOf('Lantern') + 4);
  });
  expect(sentence).toBe('mill. A Lant');
  await selectText(page, 'mark[data-reader-mark="search"]', 'Lant');
  await page.evaluate(() => {
    const selection = document.getSelection()!;
    const range = selection.getRangeAt(0);
    const hit = document.querySelector('mark[data-reader-mark="search"]')!;
    const before = hit.previousSibling as Text;
    range.setStart(before, before.length - 8);
  });
  await page.keyboard.press('Control+Shift+H');
  await expect(notice(page)).toHaveText('Passage highlighted.');
  expect(await paintedById(page, 'search')).toEqual({ 'search-hit': 'Lantern' });
  expect(Object.values(await paintedById(page, 'highlight'))).toEqual(['mill. A ']);
  expect(await background(painted(page, 'search'))).toBe('rgb(227, 170, 51)');
  expect(await background(painted(page, 'highlight'))).toBe('rgba(237, 212, 111, 0.5)');
});

test('a PDF search hit and a PDF highlight are painted on the text layer, and the highlight comes back', async ({
  page,
}) => {
  // Opening, searching and drawing a PDF twice over.
  test.setTimeout(engine === 'webkitgtk' ? 300_000 : 150_000);
  const path = join(corpusDir(), 'pdf/pdfjs-tracemonkey.pdf');
  const [row] = corpus((entry) => entry.path === 'pdf/pdfjs-tracemonkey.pdf');
  test.skip(!row, `the sample corpus is not at ${path}`);
  await openApp(page);
  await importBook(page, 'pdfjs-tracemonkey.pdf', readFileSync(path), 'pdfjs-tracemonkey', 'application/pdf');
  await openBook(page, 'pdfjs-tracemonkey');
  await expect(page.locator('.kavra-reading-position')).toHaveText('Page 1 of 14');
  await expect(page.locator('.kavra-pdf-text span').first()).toBeAttached();
  await page.locator('.kavra-pdf-surface').focus();
  await page.keyboard.press('Control+f');
  const find = page.getByRole('region', { name: 'Find in book' });
  await find.getByRole('searchbox', { name: 'Search this book' }).fill('trace tree');
  await find.getByRole('searchbox', { name: 'Search this book' }).press('Enter');
  await expect(find.getByRole('status')).toHaveText(/^\d+ matches\.$/);
  const results = find.getByRole('list', { name: 'Search results' }).getByRole('button');
  await results.filter({ hasText: 'Page 2' }).first().click();
  await expect(page.locator('.kavra-reading-position')).toHaveText('Page 2 of 14');
  await expect(page.locator('.kavra-pdf-text mark[data-reader-mark="search"]').first()).toBeAttached({
    timeout: 30_000,
  });
  expect(Object.values(await paintedById(page, 'search')).map((text) => text.toLowerCase())).toEqual([
    'trace tree',
  ]);
  expect(await background(page.locator('.kavra-pdf-text mark[data-reader-mark="search"]').first())).toBe(
    'rgba(227, 170, 51, 0.5)',
  );

  // A passage of the page's text layer.
  const passage = await page.locator('.kavra-pdf-text').evaluate((layer) => {
    const spans = [...layer.querySelectorAll('span')].filter((s) => (s.textContent ?? '').length > 30);
    return spans[4]!.textContent!.slice(0, 25);
  });
  await selectText(page, '.kavra-pdf-text', passage);
  await page.getByRole('button', { name: 'Highlight selection' }).click();
  await expect(notice(page)).toHaveText('Passage highlighted.');
  expect(Object.values(await paintedById(page, 'highlight'))).toEqual([passage]);
  expect(await background(page.locator('.kavra-pdf-text mark[data-reader-mark="highlight"]').first())).toBe(
    'rgba(237, 212, 111, 0.5)',
  );
  await savedOnDevice(page);

  await page.reload();
  await reopenedBook(page, 'pdfjs-tracemonkey');
  await expect(page.locator('.kavra-reading-position')).toHaveText('Page 2 of 14');
  await expect(painted(page, 'highlight').first()).toBeAttached({ timeout: 30_000 });
  expect(Object.values(await paintedById(page, 'highlight'))).toEqual([passage]);
});

test('the annotations export as Markdown and JSON byte for byte', async ({ page }) => {
  if (engine === 'webkitgtk') {
    await page.addInitScript(() => {
      const click = HTMLAnchorElement.prototype.click;
      HTMLAnchorElement.prototype.click = function (this: HTMLAnchorElement) {
        if (!this.download || !this.href.startsWith('blob:')) return click.call(this);
        const name = this.download;
        void fetch(this.href)
          .then((response) => response.text())
          .then((text) => ((window as { __saved?: unknown }).__saved = { name, text }));
      };
    });
  }
  await openApp(page);
  await importBook(page, 'export-tale.txt', tale(2_000), 'export-tale');
  await openBook(page, 'export-tale');
  await page.locator('.kavra-reading-surface').focus();
  await page.keyboard.press('Control+d');
  await expect(notice(page)).toHaveText('Reading place added.');
  const passage = 'Sentence 3 follows the river past the mill.';
  await selectText(page, '.kavra-reading-text', passage);
  await page.keyboard.press('Control+Shift+H');
  await expect(notice(page)).toHaveText('Passage highlighted.');
  const start = await page
    .locator('.kavra-reading-text')
    .evaluate((text, passage) => text.textContent!.indexOf(passage), passage);
  await page.getByRole('button', { name: 'Saved places & highlights' }).click();
  const panel = page.getByRole('region', { name: 'Saved places & highlights' });
  const note = 'Keep the <lantern> & the mill\nfor later';
  const noteField = panel.getByRole('textbox', { name: 'Note' }).nth(1);
  await noteField.fill('Keep the <lantern> & the mill');
  await noteField.press('Enter');
  await page.keyboard.type('for later');
  await expect(noteField).toHaveValue(note);
  const exportButton = panel.getByRole('button', { name: 'Export annotations' });
  await expect(exportButton).toBeDisabled();
  const consent = panel.getByRole('checkbox', { name: 'I understand this copy is unencrypted' });

  const checked = () => consent.evaluate((box) => (box as HTMLInputElement).checked);
  const download = async () => {
    await consent.click();
    expect(await checked()).toBe(true);
    let file: { name: string; text: string };
    if (engine === 'chromium') {
      const [saved] = await Promise.all([page.waitForEvent('download'), exportButton.click()]);
      file = { name: saved.suggestedFilename(), text: readFileSync((await saved.path())!, 'utf8') };
    } else {
      // WebDriver has no downloads: the file is read from the link the app clicks.
      await exportButton.click();
      file = await page.evaluate(async () => {
        for (let i = 0; i < 200 && !(window as { __saved?: unknown }).__saved; i++)
          await new Promise((r) => setTimeout(r, 50));
        return (window as unknown as { __saved: { name: string; text: string } }).__saved;
      });
      await page.evaluate(() => delete (window as { __saved?: unknown }).__saved);
    }
    await expect(panel.getByRole('status')).toHaveText(
      `${file.name} was handed to your browser's downloads.`,
    );
    expect(await checked()).toBe(false);
    return file;
  };
  await panel.getByRole('radio', { name: 'Structured JSON' }).click();
  const json = await download();
  expect(json.name).toBe('quib-reading-annotations.json');
  const parsed = JSON.parse(json.text);
  const [place, highlight] = parsed.marks;
  const bookId: string = parsed.book.id;
  expect(bookId).toMatch(/^note:/);
  const expectedJson = {
    version: 1,
    app: 'quib-read',
    book: { id: bookId, title: 'export-tale', file: 'export-tale.txt' },
    marks: [
      { id: place.id, kind: 'place', section: 1, offset: 0, label: 'Chapter 1 · Book', anchor: 0 },
      {
        id: highlight.id,
        kind: 'highlight',
        section: 1,
        offset: 0,
        label: passage,
        quote: passage,
        start,
        end: start + passage.length,
        anchor: start,
        note,
      },
    ],
  };
  expect(parsed).toEqual(expectedJson);
  expect(json.text).toBe(JSON.stringify(parsed, null, 2));

  await panel.getByRole('radio', { name: 'Readable Markdown' }).click();
  const markdown = await download();
  expect(markdown.name).toBe('quib-reading-annotations.md');
  expect(markdown.text).toBe(
    [
      '# export-tale',
      '',
      `Book ID: ${bookId}`,
      'Source file: export-tale.txt',
      '',
      '## Saved place · section 1',
      '',
      `Location: section 1; relative position 0; ID ${place.id}`,
      '',
      '> Chapter 1 · Book',
      '',
      '## Highlight · section 1',
      '',
      `Location: section 1; relative position 0; ID ${highlight.id}`,
      '',
      `> ${passage}`,
      '',
      'Note:',
      '',
      'Keep the &lt;lantern&gt; &amp; the mill',
      'for later',
      '',
    ].join('\n'),
  );
});

test('the annotation notebook finds a note’s word in two books and opens the passage', async ({ page }) => {
  await openApp(page);
  await importBook(page, 'north-tale.txt', tale(120_000), 'north-tale');
  await importBook(page, 'south-tale.txt', tale(3_000), 'south-tale');
  const highlightWithNote = async (title: string, passage: string, note: string, chapter = 1) => {
    await openBook(page, title);
    if (chapter !== 1) {
      await page.getByRole('textbox', { name: 'Go to chapter' }).fill(String(chapter));
      await page.getByRole('textbox', { name: 'Go to chapter' }).press('Enter');
      await expect(page.locator('.kavra-reading-position')).toHaveText(`Section ${chapter} of 2`);
    }
    await page.locator('.kavra-reading-surface').focus();
    await selectText(page, '.kavra-reading-text', passage);
    await page.keyboard.press('Control+Shift+H');
    await expect(notice(page)).toHaveText('Passage highlighted.');
    await page.getByRole('button', { name: 'Saved places & highlights' }).click();
    const panel = page.getByRole('region', { name: 'Saved places & highlights' });
    await panel.getByRole('textbox', { name: 'Note' }).last().fill(note);
    await page.getByRole('button', { name: 'Saved places & highlights' }).click();
    await page.getByRole('button', { name: 'All books' }).first().click();
  };
  await highlightWithNote('north-tale', 'Sentence 2400 follows the river', 'The lighthouse keeper', 2);
  // The north tale is left open at its first chapter: the notebook has to take it back.
  await openBook(page, 'north-tale');
  await page.getByRole('textbox', { name: 'Go to chapter' }).fill('1');
  await page.getByRole('textbox', { name: 'Go to chapter' }).press('Enter');
  await expect(page.locator('.kavra-reading-position')).toHaveText('Section 1 of 2');
  await page.getByRole('button', { name: 'All books' }).first().click();
  await highlightWithNote('south-tale', 'Sentence 4 follows the river', 'A lighthouse far away');
  await highlightWithNote('south-tale', 'Sentence 9 follows', 'Nothing to see');

  await openBook(page, 'south-tale');
  await page.getByRole('button', { name: 'Annotation notebook' }).click();
  const notebook = page.getByRole('dialog', { name: 'Annotation notebook' });
  await expect(notebook.getByRole('status')).toHaveText(
    '3 matches. Active books only. Search runs in unlocked memory.',
  );
  await notebook
    .getByRole('searchbox', { name: 'Search all saved passages and notes' })
    .fill('  LIGHTHOUSE ');
  await expect(notebook.getByRole('status')).toHaveText(
    '2 matches. Active books only. Search runs in unlocked memory.',
  );
  const rows = notebook.locator('.kavra-notebook-row');
  await expect(rows).toHaveCount(2);
  const north = rows.filter({ hasText: 'north-tale · section 2' });
  await expect(north).toContainText('The lighthouse keeper');
  await expect(rows.filter({ hasText: 'south-tale · section 1' })).toContainText('A lighthouse far away');
  await north.getByRole('button', { name: 'Open original passage' }).click();

  await expect(notebook).toBeHidden();
  await expect(page.getByRole('tab', { name: 'north-tale' })).toHaveAttribute('aria-selected', 'true');
  await expect(page.locator('.kavra-reading-position')).toHaveText('Section 2 of 2');
  const shown = painted(page, 'highlight');
  await expect(shown).toHaveText('Sentence 2400 follows the river');
  const [markTop, markBottom, areaTop, areaBottom] = await shown.evaluate((mark) => {
    const rect = mark.getBoundingClientRect();
    const area = document.querySelector('.kavra-reading-surface')!.getBoundingClientRect();
    return [rect.top, rect.bottom, area.top, area.bottom];
  });
  expect(markTop).toBeGreaterThanOrEqual(areaTop);
  expect(markBottom).toBeLessThanOrEqual(areaBottom);
});

test('the menu for book text copies, highlights the selection and saves the place', async ({
  page,
  context,
}) => {
  if (engine === 'chromium') await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openApp(page);
  await importBook(page, 'menu-tale.txt', tale(3_000), 'menu-tale');
  await openBook(page, 'menu-tale');
  const passage = 'Sentence 5 follows the river';
  const paragraph = page.locator('.kavra-reading-text p').first();
  const menu = page.getByRole('menu', { name: 'Text actions' });
  const openMenu = async () => {
    await selectText(page, '.kavra-reading-text', passage);
    await paragraph.click({ button: 'right' });
    await expect(menu.getByRole('menuitem')).toHaveCount(3);
  };
  await openMenu();
  const labels = await menu.getByRole('menuitem').allTextContents();
  expect(labels.map((label) => /^(Copy|Highlight selection|Save place)/.exec(label)?.[1])).toEqual([
    'Copy',
    'Highlight selection',
    'Save place',
  ]);
  await menu.getByRole('menuitem', { name: /^Copy/ }).click();
  await expect(menu).toBeHidden();
  if (engine === 'chromium') {
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(passage);
  }

  await openMenu();
  await menu.getByRole('menuitem', { name: /^Highlight selection/ }).click();
  await expect(notice(page)).toHaveText('Passage highlighted.');
  expect(Object.values(await paintedById(page, 'highlight'))).toEqual([passage]);

  // Nothing selected now: only saving the place is on offer.
  await paragraph.click({ button: 'right' });
  await expect(menu.getByRole('menuitem')).toHaveCount(2);
  await expect(menu.getByRole('menuitem', { name: /^Highlight selection/ })).toHaveAttribute(
    'aria-disabled',
    'true',
  );
  await menu.getByRole('menuitem', { name: /^Save place/ }).click();
  await expect(notice(page)).toHaveText('Reading place added.');

  // The library's details count both kinds of mark.
  await reader(page).getByRole('button', { name: 'All books' }).click();
  await collection(page).getByRole('button', { name: 'More info about menu-tale' }).click();
  const details = page.getByRole('complementary', { name: 'Book details' });
  const counts = () =>
    details.evaluate((panel) =>
      Object.fromEntries(
        [...panel.querySelectorAll('dt')]
          .filter((dt) => dt.textContent === 'Saved places' || dt.textContent === 'Highlights')
          .map((dt) => [dt.textContent, dt.nextElementSibling?.textContent]),
      ),
    );
  await expect.poll(counts).toEqual({ 'Saved places': '1', Highlights: '1' });
});
