import { expect } from 'vitest';
import { sanitize } from './sanitize';

// Pictures are written into the markup after it is serialised; these cases
// check that each lands on its own <img>, in order, written exactly as the
// engine would have written it.
const A = 'data:image/png;base64,iVBORw0KGgo+/AAAA==';
const B = 'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ+/=';
const ESCAPED = 'data:image/png;base64,AA&B"C<D>E\u00a0F';

export interface ImageCase {
  name: string;
  markup: string;
  images: Record<string, string>;
  /** Image sources in document order, as the reader's engine must see them. */
  sources: string[];
  text: string;
}

export const IMAGE_CASES: ImageCase[] = [
  {
    name: 'two pictures around text that looks like an image tag',
    markup: `<p>a<img src="a.png" alt='say "hi"'>&lt;img src=""&gt;<img src="b.jpg"></p>`,
    images: { 'a.png': A, 'b.jpg': B },
    sources: [A, B],
    text: 'a<img src="">',
  },
  {
    name: 'a source that needs escaping between plain ones',
    markup: '<div><img src="a.png"><p><img src="odd.png"></p><b><i><img src="b.jpg"></i></b></div>',
    images: { 'a.png': A, 'odd.png': ESCAPED, 'b.jpg': B },
    sources: [A, ESCAPED, B],
    text: '',
  },
  {
    name: 'refused pictures, anchors and links that mimic the tag',
    markup:
      '<p id=\'<img src="\'>x<img src="none.png" alt=\'<img src="\'><svg><image href="a.png"/></svg>' +
      '<a href="#<img src=&quot;&quot;">y</a><img src="b.jpg" alt=""></p>',
    images: { 'a.png': A, 'b.jpg': B },
    sources: [A, B],
    text: 'x<img src="y',
  },
];

export function checkImageCase({ markup, images, sources, text }: ImageCase): void {
  const out = sanitize(markup, { image: (source) => images[source], link: () => undefined });
  expect(out.text).toBe(text);
  const reparsed = new DOMParser().parseFromString(`<div>${out.html}</div>`, 'text/html');
  const container = reparsed.body.firstElementChild as Element;
  expect(Array.from(container.querySelectorAll('img'), (img) => img.getAttribute('src'))).toEqual(sources);
  // Written as the engine writes it: serialising the parsed result again changes nothing.
  expect(container.innerHTML).toBe(out.html);
}
