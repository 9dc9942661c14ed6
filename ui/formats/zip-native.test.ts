import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { MSG } from './errors';
import { png, zip } from './fixtures';
import { readZip, readZipNative } from './zip';

const CORPUS = resolve(__dirname, '../../../shared/corpus');
const ZIP_BASED = new Set(['epub', 'fbz', 'cbz', 'zip', 'docx', 'odt']);

type Outcome = { files: [string, string][] } | { error: string };

function describeFiles(files: Map<string, Uint8Array>): Outcome {
  // Base64 keeps a 16 MiB comparison quick while still checking every byte.
  return { files: [...files].map(([name, bytes]) => [name, Buffer.from(bytes).toString('base64')]) };
}

async function scriptOutcome(data: Uint8Array): Promise<Outcome> {
  try {
    return describeFiles(await readZip(data));
  } catch (error) {
    return { error: (error as Error).message };
  }
}

async function nativeOutcome(data: Uint8Array): Promise<Outcome> {
  try {
    return describeFiles(await readZipNative(data));
  } catch (error) {
    return { error: (error as Error).message };
  }
}

/** Overwrites every occurrence of `from` (local header and central record alike) with `to`. */
function replaceBytes(data: Uint8Array, from: string, to: string): Uint8Array {
  const needle = new TextEncoder().encode(from);
  const replacement = new TextEncoder().encode(to);
  for (let i = 0; i + needle.length <= data.length; i++) {
    if (needle.every((b, j) => data[i + j] === b)) data.set(replacement, i);
  }
  return data;
}

function centralRecord(data: Uint8Array): { view: DataView; offset: number } {
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  return { view, offset: view.getUint32(data.length - 22 + 16, true) };
}

const corpusBooks = existsSync(resolve(CORPUS, 'MANIFEST.tsv'))
  ? readFileSync(resolve(CORPUS, 'MANIFEST.tsv'), 'utf8')
      .split('\n')
      .slice(1)
      .map((line) => line.split('\t'))
      .filter(([path, format]) => path && format && ZIP_BASED.has(format))
      .map(([path]) => path as string)
  : [];

describe('ZIP reading with the native inflater', () => {
  it.each(corpusBooks)('gives what the script inflater gives for %s', async (path) => {
    const data = new Uint8Array(readFileSync(resolve(CORPUS, path)));
    expect(await nativeOutcome(data)).toEqual(await scriptOutcome(data));
  });

  const text = 'Call me Ishmael. '.repeat(4000);
  it.each([
    ['deflated, stored and empty entries', () => zip({ 'a.xhtml': text, 'b.png': png(3, 4), 'c.xml': '' })],
    [
      'an entry stored without compression',
      () => zipSync({ 'a.xhtml': new TextEncoder().encode(text) }, { level: 0 }),
    ],
    ['a 16 MiB entry', () => zip({ 'big.png': new Uint8Array(16_777_216).fill(7) })],
    [
      'two entries of the same name, the later one wins',
      () => replaceBytes(zip({ 'one.xml': '<first/>', 'two.xml': '<second/>' }), 'two.xml', 'one.xml'),
    ],
    [
      'a central size smaller than the stream inflates to',
      () => {
        const data = zip({ 'a.xml': text });
        const { view, offset } = centralRecord(data);
        view.setUint32(offset + 24, 10, true);
        return data;
      },
    ],
    [
      'a central size larger than the stream inflates to',
      () => {
        const data = zip({ 'a.xml': text });
        const { view, offset } = centralRecord(data);
        view.setUint32(offset + 24, text.length + 500, true);
        return data;
      },
    ],
    [
      'a deflate stream with damaged bytes',
      () => {
        const data = zip({ 'a.xml': text, 'b.xml': text });
        data.fill(0xff, 45, 60);
        return data;
      },
    ],
    [
      'a local header pointing past the end',
      () => {
        const data = zip({ 'a.xml': text });
        const { view, offset } = centralRecord(data);
        view.setUint32(offset + 42, data.length + 100, true);
        return data;
      },
    ],
    ['a truncated archive', () => zip({ 'a.xml': text }).slice(0, 200)],
  ])('gives what the script inflater gives for %s', async (_name, make) => {
    const data = make();
    const expected = await scriptOutcome(data);
    expect(await nativeOutcome(data)).toEqual(expected);
  });

  it('keeps the limits and refusals of the script reader', async () => {
    const names = Object.fromEntries(Array.from({ length: 2001 }, (_, i) => [`${i}.txt`, '']));
    await expect(readZipNative(zip(names))).rejects.toThrow(MSG.zipLimit);
    await expect(readZipNative(zip({ 'OEBPS/../../evil.xhtml': 'x' }))).rejects.toThrow(MSG.zipPath);
  });
});
