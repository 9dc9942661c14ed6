// Opening and closing a side panel narrows and widens the page and the text
// flows again: the reader must stay on the same sentence, also where a
// chapter opens with a picture rather than words.
import type { Page } from '@playwright/test';
import { epub, zip } from '../../../ui/formats/fixtures';
import { expect, importBooks, openApp, sentencesOnShow, test } from './fixtures';

/** PNG bytes of a plain picture, drawn by the page's own canvas. */
async function picture(page: Page, width: number, height: number): Promise<Uint8Array> {
  const url = await page.evaluate(
    ([w, h]) => {
      const canvas = document.createElement('canvas');
      canvas.width = w!;
      canvas.height = h!;
      const ctx = canvas.getContext('2d')!;
      ctx.fillStyle = '#6a7f62';
      ctx.fillRect(0, 0, w!, h!);
      return canvas.toDataURL('image/png');
    },
    [width, height],
  );
  return new Uint8Array(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}

function paragraphs(chapter: number, count: number): string {
  const out: string[] = [];
  for (let i = 0; i < count; i++) {
    const words = Array.from({ length: 4 }, (_, k) => `Sentence ${chapter}.${i * 4 + k} crosses the bridge.`);
    out.push(`<p>${words.join(' ')}</p>`);
  }
  return out.join('');
}

/** A book whose first chapter opens with a picture and whose second opens with words. */
async function pictureBook(page: Page): Promise<Buffer> {
  const files = epub(
    [
      {
        id: 'c1',
        href: 'c1.xhtml',
        title: 'Harbour',
        body: `<p><img src="img/harbour.png" alt=""/></p>${paragraphs(1, 60)}`,
      },
      { id: 'c2', href: 'c2.xhtml', title: 'Bridge', body: paragraphs(2, 60) },
    ],
    {
      metadata: '<dc:title>Harbour Pictures</dc:title>',
      manifest: '<item id="pic" href="img/harbour.png" media-type="image/png"/>',
      extra: { 'OEBPS/img/harbour.png': await picture(page, 400, 100) },
    },
  );
  return Buffer.from(zip(files));
}

const collection = (page: Page) => page.getByRole('region', { name: /^(All books|Bookmarks)$/ }).first();

async function openPictureBook(page: Page) {
  await openApp(page);
  await importBooks(page, {
    name: 'harbour.epub',
    mimeType: 'application/epub+zip',
    buffer: await pictureBook(page),
  });
  const open = collection(page).getByRole('button', { name: 'Open book Harbour Pictures' });
  await expect(open).toBeVisible();
  await open.click();
  await expect(page.locator('.kavra-reading-position')).toHaveText('Section 1 of 2');
  await expect(page.locator('.kavra-reading-text')).toContainText('Sentence 1.0');
}

interface Seen {
  sentences: string[];
  scrollTop: number;
  imageTop: number | null;
}

/** What the reading area shows: the sentences wholly inside it, and where the picture sits. */
async function seen(page: Page): Promise<Seen> {
  const sentences = await sentencesOnShow(page, 'Sentence \\d+\\.\\d+');
  const place = await page.evaluate(() => {
    const surfaceEl = document.querySelector('.kavra-reading-surface')!;
    const pager = document.querySelector('.kavra-reading-pager')!.getBoundingClientRect();
    const surface = surfaceEl.getBoundingClientRect();
    const top = Math.max(pager.top, surface.top);
    const bottom = Math.min(pager.bottom, surface.bottom);
    const img = document.querySelector('.kavra-reading-text img');
    const box = img?.getBoundingClientRect();
    const imageTop =
      box && box.height > 0 && box.bottom > top && box.top < bottom ? box.top - surface.top : null;
    return { scrollTop: surfaceEl.scrollTop, imageTop };
  });
  return { sentences, ...place };
}

/** The surface's top margin: where the first thing of a chapter sits when it is on show from its start. */
async function topMargin(page: Page): Promise<number> {
  return page
    .locator('.kavra-reading-surface')
    .evaluate((el) => parseFloat(getComputedStyle(el).getPropertyValue('--reading-padding')));
}

const PANELS = ['Find in book', 'Saved places & highlights', 'Contents', 'Reading appearance'];

/** What the reading area shows once the re-render after a resize (80 ms of quiet) is over. */
async function settled(page: Page): Promise<Seen> {
  let last = await seen(page);
  for (;;) {
    await page.waitForTimeout(250);
    const now = await seen(page);
    if (JSON.stringify(now) === JSON.stringify(last)) return now;
    last = now;
  }
}

async function chooseLayout(page: Page, layout: 'scroll' | 'pages') {
  const button = page.getByRole('button', { name: 'Reading appearance', exact: true });
  await button.click();
  await page.getByLabel('Layout').selectOption(layout);
  await button.click();
  await expect
    .poll(() =>
      page.locator('.kavra-reading-surface').evaluate((el) => el.classList.contains('kavra-reading-paged')),
    )
    .toBe(layout === 'pages');
}

/**
 * Opens and closes every panel in turn; `same` says what must hold against
 * the place first seen, with the panel open and again after it closed.
 */
async function everyPanel(page: Page, same: (before: Seen, now: Seen, what: string) => void) {
  const before = await settled(page);
  expect(before.sentences.length).toBeGreaterThan(0);
  for (const name of PANELS) {
    const button = page.getByRole('button', { name, exact: true });
    await button.click();
    await expect(page.locator('.kavra-reading-panel')).toBeVisible();
    same(before, await settled(page), `${name} open`);
    await button.click();
    await expect(page.locator('.kavra-reading-panel')).toHaveCount(0);
    same(before, await settled(page), `${name} closed`);
  }
}

for (const layout of ['scroll', 'pages'] as const) {
  test(`a panel opened at a chapter that starts with a picture leaves the page where it was (${layout})`, async ({
    page,
  }) => {
    await openPictureBook(page);
    await chooseLayout(page, layout);
    await expect
      .poll(() =>
        page.locator('.kavra-reading-text img').evaluate((img: HTMLImageElement) => img.naturalHeight),
      )
      .toBe(100);
    // The layout is chosen in the appearance panel: the chapter's start is still on show after it.
    await expect.poll(async () => (await settled(page)).imageTop).toBe(await topMargin(page));
    await everyPanel(page, (before, now, what) => {
      expect(now.imageTop, `${what}: the picture stays where it was`).toBe(before.imageTop);
      expect(now.sentences[0], `${what}: the first sentence`).toBe(before.sentences[0]);
    });

    // A chapter that starts with words, read some way in.
    const goTo = page.getByLabel('Go to chapter');
    await goTo.fill('2');
    await goTo.press('Enter');
    await expect(page.locator('.kavra-reading-position')).toHaveText('Section 2 of 2');
    await page.locator('.kavra-reading-surface').focus();
    if (layout === 'pages') {
      for (let i = 0; i < 3; i++) await page.keyboard.press('PageDown');
      await expect(page.locator('.kavra-reading-progress')).toHaveText(/· 4 \/ \d+$/);
    } else {
      // Between lines, so the first line on show is cut.
      await page.locator('.kavra-reading-surface').evaluate((el) => (el.scrollTop = 1013));
    }
    await everyPanel(page, (before, now, what) => {
      expect(now.sentences, `${what}: the first sentence stays on show`).toContain(before.sentences[0]);
    });
  });
}
