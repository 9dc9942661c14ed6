// @vitest-environment jsdom
import { existsSync, readFileSync } from 'node:fs';
import { basename, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { convertBookHere } from './convert';
import { ConvertError } from './errors';
import { expectedDetail, withChanges } from './testing/corpus-changes';

// Real-world books, each checked against what the manifest says a user must see.
const CORPUS = resolve(__dirname, '../../../shared/corpus');
// PDFs, and the formats decoded in workers, need the real engine: corpus.browser.test.ts.
const NOT_HERE = new Set(['pdf', 'cbr', 'cb7', 'cbt', 'mobi', 'azw', 'azw3', 'kf8', 'prc']);

interface Row {
  path: string;
  format: string;
  expected: string;
  detail: string;
}

function rows(): Row[] {
  const lines = readFileSync(resolve(CORPUS, 'MANIFEST.tsv'), 'utf8').split('\n').slice(1);
  return lines
    .filter((line) => line.trim())
    .map((line) => {
      const [path = '', format = '', expected = '', detail = ''] = line.split('\t');
      return { path, format, expected, detail: expectedDetail(path, detail) };
    })
    .filter((row) => !NOT_HERE.has(row.format));
}

function facts(detail: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const part of detail.split('; ')) {
    const eq = part.indexOf('=');
    if (eq > 0) out[part.slice(0, eq)] = part.slice(eq + 1);
  }
  return out;
}

/** What the importer shows as the title: the book's own, else the file name. */
function shownTitle(path: string, title: string | undefined): string {
  return title ?? basename(path).replace(/\.[^.]*$/, '');
}

describe.skipIf(!existsSync(CORPUS))('real-world corpus', () => {
  it.each(existsSync(CORPUS) ? rows() : [])('$path is $expected', async (row) => {
    const bytes = new Uint8Array(readFileSync(resolve(CORPUS, row.path)));
    const outcome = await convertBookHere(bytes, row.format).then(
      (doc) => ({ doc }),
      (error: unknown) => ({ error }),
    );
    if (row.expected === 'refuse') {
      expect('error' in outcome && outcome.error).toBeInstanceOf(ConvertError);
      const error = (outcome as { error: ConvertError }).error;
      expect(error.cause).toBeUndefined();
      if (row.detail !== '*') expect(error.message).toBe(row.detail);
      return;
    }
    if ('error' in outcome) throw outcome.error;
    const { doc } = outcome;
    const expected = withChanges(row.path, facts(row.detail));
    expect(doc.format).toBe(expected.format);
    if (expected.sections) expect(doc.sections.length).toBe(Number(expected.sections));
    if (expected.title) expect(shownTitle(row.path, doc.title)).toBe(expected.title);
    expect(doc.toc.length).toBeGreaterThan(0);
  });
});
