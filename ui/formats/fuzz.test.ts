// @vitest-environment jsdom
import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { unzipSync, zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { convertBookHere } from './convert';
import { MAX_BOOK_MARKUP, MAX_SECTIONS } from './document';
import { ConvertError } from './errors';

// Mutated and truncated real books: whatever the damage, the outcome is a
// book within the limits or one of our own sentences, never a raw failure.
const CORPUS = resolve(__dirname, '../../../shared/corpus');
const SEEDS = [
  'epub/pandoc-features-epubtest0100.epub',
  'epub/idpf-childrens-literature.epub',
  'epub/w3c-ocf-font_obfuscation.epub',
  'fb2/pandoc-reader-notes.fb2',
  'fb2/rglazkov-complex.fb2',
  'fbz/gen-complex-in-subdir.fbz',
  'office/pandoc-docx-headers.docx',
  'office/pandoc-odt-image.odt',
  'office/pandoc-rtf-unicode.rtf',
  'html/wpull-soup-tag-soup.html',
  'text/chardet-utf8-greek.txt',
  'comic/gen-mixed-formats-natural-sort.cbz',
];
const ROUNDS = 12;
const BUDGET_MS = 40_000;

function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function mutateBytes(bytes: Uint8Array, rnd: () => number): Uint8Array<ArrayBuffer> {
  const out = bytes.slice();
  const kind = Math.floor(rnd() * 3);
  if (kind === 0) return out.slice(0, Math.max(1, Math.floor(rnd() * out.length)));
  const count = 1 + Math.floor(rnd() * 24);
  for (let i = 0; i < count; i++) {
    const at = Math.floor(rnd() * out.length);
    out[at] = kind === 1 ? Math.floor(rnd() * 256) : (out[at] ?? 0) ^ (1 << Math.floor(rnd() * 8));
  }
  return out;
}

/** Damages one entry of an archive and packs it again, so the parsers behind the ZIP layer are reached. */
function mutateInside(bytes: Uint8Array, rnd: () => number): Uint8Array {
  const files = unzipSync(bytes);
  const names = Object.keys(files).filter((n) => /\.(xml|opf|ncx|x?html?|fb2|rels)$/i.test(n));
  const name = names[Math.floor(rnd() * names.length)];
  if (name === undefined) return mutateBytes(bytes, rnd);
  files[name] = mutateBytes(files[name] as Uint8Array, rnd);
  return zipSync(files);
}

describe.skipIf(!existsSync(CORPUS))('fuzzed corpus books', () => {
  it('end in a bounded book or one of our sentences', async () => {
    const rnd = random(20261214);
    const started = Date.now();
    let runs = 0;
    for (let round = 0; round < ROUNDS && Date.now() - started < BUDGET_MS; round++) {
      for (const path of SEEDS) {
        const original = new Uint8Array(readFileSync(resolve(CORPUS, path)));
        const extension = path.slice(path.lastIndexOf('.') + 1);
        const zipped = original[0] === 0x50 && original[1] === 0x4b;
        const bytes = zipped && rnd() < 0.5 ? mutateInside(original, rnd) : mutateBytes(original, rnd);
        runs++;
        try {
          const doc = await convertBookHere(bytes, extension);
          expect(doc.sections.length).toBeGreaterThan(0);
          expect(doc.sections.length).toBeLessThanOrEqual(MAX_SECTIONS);
          const markup = doc.sections.reduce((sum, s) => sum + s.html.length, 0);
          if (doc.layout !== 'images') expect(markup).toBeLessThanOrEqual(MAX_BOOK_MARKUP);
          expect(doc.toc.length).toBeGreaterThan(0);
        } catch (error) {
          expect(error, `${path} round ${round}`).toBeInstanceOf(ConvertError);
          // A cause means something other than a deliberate refusal escaped a converter.
          expect(
            (error as ConvertError).cause,
            `${path} round ${round}: ${String((error as ConvertError).cause)}`,
          ).toBeUndefined();
        }
      }
    }
    expect(runs).toBeGreaterThanOrEqual(SEEDS.length);
  }, 90_000);
});
