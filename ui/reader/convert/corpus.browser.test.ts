// The real-world corpus in the real engine: Chromium's own XML and HTML
// parsers and the worker path decide here, as they will for a user.
import { commands } from 'vitest/browser';
import { describe, expect, it } from 'vitest';
import { convertBook } from './book';
import { ConvertError } from './errors';

const CORPUS = '../shared/corpus';
const NOT_HERE = new Set(['pdf', 'cbr', 'cb7', 'cbt', 'mobi', 'azw', 'azw3', 'kf8', 'prc']);

interface Row {
  path: string;
  format: string;
  expected: string;
  detail: string;
}

let unavailable = '';

async function rows(): Promise<Row[] | null> {
  let manifest: string;
  try {
    manifest = await commands.readFile(`${CORPUS}/MANIFEST.tsv`);
  } catch (error) {
    unavailable = error instanceof Error ? error.message : String(error);
    return null;
  }
  return manifest
    .split('\n')
    .slice(1)
    .filter((line) => line.trim())
    .map((line) => line.split('\t'))
    .map(([path = '', format = '', expected = '', detail = '']) => ({ path, format, expected, detail }))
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

async function bytesOf(path: string): Promise<Uint8Array> {
  const base64 = await commands.readFile(`${CORPUS}/${path}`, { encoding: 'base64' });
  return Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
}

const table = await rows();
if (!table)
  console.warn(`Conversion corpus test skipped: cannot read ${CORPUS}/MANIFEST.tsv (${unavailable}).`);

describe.skipIf(!table)('conversion corpus in Chromium', () => {
  it.each(table ?? [])('$path: $expected', async ({ path, format, expected, detail }) => {
    const outcome = await convertBook(await bytesOf(path), format).then(
      (doc) => ({ doc, error: undefined }),
      (error: unknown) => ({ doc: undefined, error }),
    );
    if (expected === 'refuse') {
      expect(outcome.error).toBeInstanceOf(ConvertError);
      expect((outcome.error as ConvertError).cause).toBeUndefined();
      if (detail !== '*') expect((outcome.error as Error).message).toBe(detail);
      return;
    }
    if (!outcome.doc) throw outcome.error;
    const want = facts(detail);
    const name = path.slice(path.lastIndexOf('/') + 1).replace(/\.[^.]*$/, '');
    expect(outcome.doc.format).toBe(want.format);
    if (want.sections) expect(outcome.doc.sections).toHaveLength(Number(want.sections));
    if (want.title) expect(outcome.doc.title ?? name).toBe(want.title);
  });
});
