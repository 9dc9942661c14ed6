// Which entries of a comic archive are its pages, and in what order: shared by
// the comic book builder and the cover, which is the first of them.

const PAGE = /\.(png|jpe?g|gif|webp)$/i;
const natural = new Intl.Collator(undefined, { numeric: true });

/** An image that is not system clutter (`__MACOSX`, hidden files and folders). */
export function isPageCandidate(path: string): boolean {
  if (!PAGE.test(path) || path.includes('__MACOSX')) return false;
  return !path.split('/').some((segment) => segment.startsWith('.') && segment !== '.');
}

/** The candidate pages in reading order: natural order, so page2 comes before page10. */
export function pageOrder(paths: Iterable<string>): string[] {
  return [...paths].filter(isPageCandidate).sort(natural.compare);
}
