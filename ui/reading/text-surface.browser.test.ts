// The text anchor in the real engine: after a change of font size, width or
// layout, and in right-to-left text, the reader must land on the sentence
// they were reading.
import { commands } from 'vitest/browser';
import { afterEach, describe, expect, it } from 'vitest';
import { convertBook, type BookSection } from '../formats';
import { anchorRect, textRuns } from './anchor';
import { DEFAULT_OPTIONS, effectiveOptions, type EffectiveOptions } from './options';
import { TextSurface } from './text-surface';

const COLOURS = { paper: '#fffefa', ink: '#25241f' };
const host = document.createElement('div');
document.body.appendChild(host);

function sized(width: number, height: number) {
  host.style.width = `${width}px`;
  host.style.height = `${height}px`;
}

/** A section of numbered sentences in paragraphs, in a given script. */
function generated(words: string[], sentences = 600): BookSection {
  const parts: string[] = [];
  const texts: string[] = [];
  for (let p = 0; p < sentences / 6; p++) {
    const para: string[] = [];
    for (let s = 0; s < 6; s++) {
      const n = p * 6 + s;
      para.push(`${words[n % words.length]} ${n} ${words.join(' ')}.`);
    }
    parts.push(`<p>${para.join(' ')}</p>`);
    texts.push(para.join(' '));
  }
  return { title: 'Generated', html: parts.join(''), text: texts.join('') };
}

const surfaces: TextSurface[] = [];
afterEach(() => {
  for (const s of surfaces.splice(0)) s.destroy();
});

function open(section: BookSection, options: EffectiveOptions, language?: string) {
  const surface = new TextSurface(document, { onScroll() {}, onResize() {}, onLink() {} });
  surfaces.push(surface);
  surface.mount(host);
  surface.present({ section, options, colours: COLOURS, language, offset: 0 });
  return surface;
}

const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));

/** The anchor walk without shortcuts: every run measured, every character tried in order. */
function slowAnchor(surface: TextSurface): number | undefined {
  const box = surface.visibleBox();
  const range = document.createRange();
  let counted = 0;
  for (const node of textRuns(surface.content)) {
    range.selectNodeContents(node);
    const shown = Array.from(range.getClientRects()).some(
      (r) =>
        r.width > 0 &&
        r.height > 0 &&
        r.bottom > box.top &&
        r.top < box.bottom &&
        r.right > box.left &&
        r.left < box.right,
    );
    if (/^\s*$/.test(node.data) || !shown) {
      counted += node.length;
      continue;
    }
    for (let i = 0; i < node.length; i++) {
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      const r = range.getBoundingClientRect();
      const before =
        r.bottom <= box.top ||
        (surface.isPaged && (surface.rtl ? r.left >= box.right - 0.5 : r.right <= box.left + 0.5));
      if (!before) return counted + i;
    }
    return counted + node.length - 1;
  }
  return undefined;
}

/** Where the character at `anchor` sits against the reading area. */
function placeOf(surface: TextSurface, anchor: number) {
  const rect = anchorRect(surface.content, anchor)!;
  const box = surface.visibleBox();
  const inside =
    rect.top >= box.top - 1 &&
    rect.bottom <= box.bottom + 1 &&
    rect.left >= box.left - 1 &&
    rect.right <= box.right + 1;
  return { inside, fromTop: rect.top - box.top };
}

/**
 * Moves into the section, then checks after each change that the sentence
 * read is on show: at the top of the reading area when scrolling, on the
 * page shown when paged.
 */
async function survives(section: BookSection, start: Partial<EffectiveOptions>, language?: string) {
  sized(900, 640);
  let options = effectiveOptions(start);
  const surface = open(section, options, language);
  surface.setOffset(0.43);
  if (surface.isPaged) surface.goToPage(Math.floor(surface.pageCount() * 0.43));
  await frame();
  const anchor = surface.anchor();
  expect(anchor).toBeGreaterThan(0);
  expect(anchor).toBe(slowAnchor(surface));
  const changes: Array<[string, () => void]> = [
    ['larger text', () => (options = { ...options, size: 31 })],
    ['narrower window', () => sized(620, 640)],
    [
      'other layout',
      () => (options = { ...options, layout: options.layout === 'pages' ? 'scroll' : 'pages' }),
    ],
    ['smaller text and taller window', () => ((options = { ...options, size: 15 }), sized(1000, 820))],
    ['first layout again', () => (options = { ...options, layout: start.layout ?? 'scroll' })],
  ];
  for (const [what, change] of changes) {
    change();
    surface.present({
      section,
      options,
      colours: COLOURS,
      language,
      offset: surface.measureOffset(),
      anchor,
    });
    await frame();
    const place = placeOf(surface, anchor!);
    expect(place.inside, what).toBe(true);
    if (!surface.isPaged) expect(Math.abs(place.fromTop), what).toBeLessThan(2);
    // Read again from the screen, the anchor never lands after the sentence it came from.
    const seen = surface.anchor()!;
    expect(seen, what).toBeLessThanOrEqual(anchor!);
  }
}

describe('text anchor', () => {
  const latin = generated(['Alpha', 'Bravo', 'Charlie', 'Delta', 'Echo', 'Foxtrot', 'Golf']);
  const hebrew = generated(['אלף', 'בית', 'גימל', 'דלת', 'הא', 'וו', 'זין']);

  it('keeps the sentence across size, width and layout in scroll layout', async () => {
    await survives(latin, { layout: 'scroll' });
  });

  it('keeps the sentence across size, width and layout in paged layout', async () => {
    await survives(latin, { layout: 'pages' });
  });

  it('keeps the sentence in right-to-left text, paged and scrolled', async () => {
    await survives(hebrew, { layout: 'pages' }, 'he');
    await survives(hebrew, { layout: 'scroll', align: 'justify' }, 'he');
  });

  it('counts characters in the section text the converter produced', async () => {
    sized(900, 640);
    const surface = open(latin, { ...DEFAULT_OPTIONS });
    expect(surface.content.textContent).toBe(latin.text);
    expect(surface.anchor()).toBe(0);
  });

  it('pages through a section: columns one reading width wide, first and last reachable', async () => {
    sized(900, 640);
    const surface = open(latin, effectiveOptions({ layout: 'pages', width: 500, margin: 20 }));
    const pages = surface.pageCount();
    expect(pages).toBeGreaterThan(5);
    surface.goToPage(pages - 1);
    expect(surface.pageIndex()).toBe(pages - 1);
    expect(surface.measureOffset()).toBe(1);
    const last = surface.anchor()!;
    // Pages break between words, so the last one may hold a little more than the average.
    expect(latin.text.length - last).toBeLessThan((2 * latin.text.length) / pages);
    surface.goToPage(1);
    expect(surface.measureOffset()).toBeCloseTo(1 / (pages - 1), 5);
  });

  it('follows an in-book link and reveals its target element', async () => {
    sized(900, 640);
    const linked: BookSection = {
      title: 'Links',
      html:
        '<p><a href="#read-location" data-book-link="{&quot;section&quot;:2,&quot;anchor&quot;:&quot;n3&quot;}">note</a></p>' +
        latin.html +
        '<p data-book-anchor="n3">The target paragraph.</p>' +
        latin.html,
      text: '',
    };
    const jumps: Array<[number, string]> = [];
    const surface = new TextSurface(document, {
      onScroll() {},
      onResize() {},
      onLink: (section, anchor) => jumps.push([section, anchor]),
    });
    surfaces.push(surface);
    surface.mount(host);
    surface.present({ section: linked, options: { ...DEFAULT_OPTIONS }, colours: COLOURS, offset: 0 });
    surface.content.querySelector('a')!.click();
    expect(jumps).toEqual([[2, 'n3']]);
    expect(surface.revealElement('n3')).toBe(true);
    const box = surface.visibleBox();
    const top = surface.content.querySelector('[data-book-anchor="n3"]')!.getBoundingClientRect().top;
    expect(Math.abs(top - box.top)).toBeLessThan(2);
  });
});

/** A picture of the given height, decoded by the engine before layout is measured. */
function picture(height: number): string {
  const canvas = document.createElement('canvas');
  canvas.width = 300;
  canvas.height = height;
  const ctx = canvas.getContext('2d')!;
  ctx.fillStyle = '#6a7f62';
  ctx.fillRect(0, 0, 300, height);
  return canvas.toDataURL('image/png');
}

describe('a picture above the place', () => {
  const latin = generated(['Alpha', 'Bravo', 'Charlie', 'Delta'], 120);
  // A picture that fits the reading area comes back with the words below it;
  // one taller than the area cannot, and the words go to the top as usual.
  it.each([
    ['fits', 120, true],
    ['is taller than the reading area', 900, false],
  ])('comes back on show with its words when it %s', async (_, height, kept) => {
    sized(900, 640);
    const section: BookSection = {
      title: 'Figure',
      html: `${latin.html}<p><img src="${picture(height)}" alt=""></p><p>After the picture. ${latin.html}</p>`,
      text: '',
    };
    let options = effectiveOptions({ layout: 'scroll' });
    const surface = open(section, options);
    const img = surface.content.querySelector('img')!;
    await img.decode();
    await frame();
    // The picture's foot and its words on show: all of the picture when it fits.
    surface.root.scrollTop +=
      img.getBoundingClientRect().bottom - surface.visibleBox().top - Math.min(height, 300);
    await frame();
    const anchor = surface.anchor()!;
    expect(surface.content.textContent!.slice(anchor)).toMatch(/^After the picture/);

    options = { ...options, size: 27 };
    surface.present({ section, options, colours: COLOURS, offset: surface.measureOffset(), anchor });
    await frame();
    const box = surface.visibleBox();
    const words = placeOf(surface, anchor);
    expect(words.inside).toBe(true);
    if (kept) expect(Math.abs(img.getBoundingClientRect().top - box.top)).toBeLessThan(2);
    else expect(Math.abs(words.fromTop)).toBeLessThan(2);
    // Read again from the screen, the place is the same.
    expect(surface.anchor()).toBe(anchor);
  });
});

describe('a corpus book', () => {
  it('keeps the sentence in the largest chapter of Moby-Dick', async () => {
    let base64: string;
    try {
      base64 = await commands.readFile('../shared/corpus/epub/idpf-moby-dick.epub', { encoding: 'base64' });
    } catch {
      console.warn('Corpus anchor test skipped: ../shared/corpus/epub/idpf-moby-dick.epub is not there.');
      return;
    }
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const book = await convertBook(bytes, 'epub');
    const longest = book.sections.reduce((a, b) => (b.text.length > a.text.length ? b : a));
    await survives(longest, { layout: 'scroll' }, book.language);
    await survives(longest, { layout: 'pages' }, book.language);
  });
});
