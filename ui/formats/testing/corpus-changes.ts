import { MSG } from '../errors';

// What a sample book must give where the product now does more than the
// manifest was written for. The manifest itself is shared and stays as it is.

const CHANGED: Readonly<Record<string, Readonly<Record<string, string>>>> = {
  // A Markdown book's front matter names it.
  'text/pandoc-MANUAL.md': { title: "Pandoc User's Guide" },
};

/** The manifest's facts of `path`, with the changes above laid over them. */
export function withChanges(path: string, facts: Record<string, string>): Record<string, string> {
  return { ...facts, ...CHANGED[path] };
}

/**
 * Sample books whose listed outcome only recorded what the ZIP library made of
 * a broken archive, and which this reader now refuses on purpose: an entry
 * that inflates to another size than it declares, or whose data overlaps
 * another entry's, is a damaged archive, not a source of whatever bytes came out.
 */
export const CORPUS_CHANGES: Readonly<Record<string, string>> = {
  // A ZipCrypto-encrypted page inflates to a few KB of noise where 117,225 bytes are declared.
  'comic/gen-zipcrypto-password.cbz': MSG.zipDamaged,
  // The last part of a split archive: its entries point at data held in the other parts.
  'epub/w3c-ocf-zip-mult-split-last-segment.epub': MSG.zipDamaged,
  // A legacy Word file; the ZIP directory found inside it lists entries over the same bytes.
  'office/msoffcrypto-plain-legacy.doc.docx': MSG.zipDamaged,
};

/** The sentence a refused sample book must now give. */
export function expectedDetail(path: string, detail: string): string {
  return CORPUS_CHANGES[path] ?? detail;
}
