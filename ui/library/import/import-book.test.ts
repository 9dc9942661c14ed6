import { describe, expect, it } from 'vitest';
import { cleanFileName } from './attachment';
import { ACCEPT_LIST, BOOK_EXTENSIONS, extensionOf, mediaTypeFor } from '../../formats/book-files';
import { importBook } from './import-book';
import { mapImportMessage, MSG } from '../../formats/messages';
import { bookFile, fakeLibrary, sizedFile } from './testing';

const SHA_OF_HELLO = '2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824';

describe('importing one file', () => {
  it('stores record, details and file in one operation', async () => {
    const lib = fakeLibrary(async () => ({
      title: '  Emma ',
      author: ' Jane Austen ',
      sections: [{ text: 'hello' }, { text: 'x' }],
    }));
    const outcome = await importBook(bookFile('novels/emma.epub', 'hello'), lib);
    expect(outcome).toMatchObject({ kind: 'imported', title: 'Emma' });
    const [args] = lib.imports;
    expect(args?.id).toMatch(/^note:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(args).toMatchObject({
      title: 'Emma',
      body: '',
      details: {
        author: 'Jane Austen',
        status: 'To read',
        page: '',
        pages: '2',
        source: 'novels/emma.epub',
        tags: '',
      },
      asset: {
        id: `book-${SHA_OF_HELLO}`,
        name: 'novels_emma.epub',
        mime: 'application/epub+zip',
        size: 5,
        data: 'aGVsbG8=',
        added: '2026-12-01T10:00:00.000Z',
      },
    });
    expect(args?.asset.note).toBe(args?.id);
    expect(Object.keys(args?.asset ?? {})).toEqual(['id', 'note', 'name', 'mime', 'size', 'data', 'added']);
  });

  it.each([
    ['notes.txt', 'First paragraph.Second line', 'First paragraph.Second line'],
    ['notes.md', 'Heading', 'Heading'],
    ['notes.markdown', 'Heading', 'Heading'],
    ['notes.html', 'ignored', ''],
    ['notes.rtf', 'ignored', ''],
  ])('%s keeps the first section as body only for text and Markdown', async (name, text, body) => {
    const lib = fakeLibrary(async () => ({ sections: [{ text }, { text: 'second part' }] }));
    await importBook(bookFile(name, 'x'), lib);
    expect(lib.imports[0]?.body).toBe(body);
    expect(lib.imports[0]?.title).toBe('notes');
  });

  it('keeps the file name as title when the document title is blank', async () => {
    const lib = fakeLibrary(
      async () => ({ sections: [] }),
      async () => ({ pages: 12, title: '   ', author: 'A'.repeat(400) }),
    );
    await importBook(bookFile('Report.Final.PDF', '%PDF'), lib);
    expect(lib.imports[0]).toMatchObject({
      title: 'Report.Final',
      details: { pages: '12', author: 'A'.repeat(300) },
    });
    expect(lib.imports[0]?.asset.mime).toBe('application/pdf');
  });

  it('cuts long titles and sources', async () => {
    const long = 'x'.repeat(500);
    const lib = fakeLibrary(async () => ({ title: long, sections: [{ text: '' }] }));
    await importBook(bookFile(`${long}.txt`, 'a'), lib);
    expect(lib.imports[0]?.title).toHaveLength(200);
    expect(lib.imports[0]?.details.source).toHaveLength(300);
    expect(lib.imports[0]?.asset.name).toHaveLength(240);
  });

  it.each([
    [sizedFile('empty.epub', 0), MSG.size],
    [sizedFile('big.epub', 8_388_609), MSG.size],
    [sizedFile('book.exe', 10), MSG.unsupported],
    [sizedFile('README', 10), MSG.unsupported],
  ])('refuses %o', async (file, message) => {
    const lib = fakeLibrary();
    await expect(importBook(file, lib)).rejects.toThrow(message);
    expect(lib.imports).toHaveLength(0);
  });

  it('accepts a file of exactly 8 MiB', async () => {
    const lib = fakeLibrary();
    await expect(importBook(bookFile('max.txt', 8_388_608), lib)).resolves.toMatchObject({
      kind: 'imported',
    });
  });

  it('reports a stored file as a duplicate without converting or dispatching it', async () => {
    let conversions = 0;
    const lib = fakeLibrary(async () => {
      conversions += 1;
      return { sections: [{ text: '' }] };
    });
    await importBook(bookFile('a.txt', 'same'), lib);
    await expect(importBook(bookFile('b.txt', 'same'), lib)).resolves.toEqual({ kind: 'duplicate' });
    expect(conversions).toBe(1);
    expect(lib.imports).toHaveLength(1);
  });

  it('refuses a file that would pass the 32 MiB allowance, before dispatch', async () => {
    const lib = fakeLibrary();
    lib.stored.push({ id: 'book-a', size: 33_554_432 - 4 }, { id: 'other', size: 0 });
    await expect(importBook(bookFile('five.txt', '12345'), lib)).rejects.toThrow(MSG.allowance);
    await expect(importBook(bookFile('four.txt', '1234'), lib)).resolves.toMatchObject({ kind: 'imported' });
  });

  it('maps conversion failures and passes operation refusals unchanged', async () => {
    const bad = fakeLibrary(async () => {
      throw new TypeError('The encoded data was not valid for encoding utf-8');
    });
    await expect(importBook(bookFile('a.txt', 'a'), bad)).rejects.toThrow(MSG.encoding);

    const refusing = fakeLibrary();
    refusing.refuse = 'Choose a valid folder';
    await expect(importBook(bookFile('a.txt', 'a'), refusing)).rejects.toThrow('Choose a valid folder');

    const silent = fakeLibrary();
    silent.dispatch = () => Promise.reject(new Error(''));
    await expect(importBook(bookFile('a.txt', 'a'), silent)).rejects.toThrow(MSG.couldNotImport);
  });

  it('hands the converter a copy, so a detached buffer cannot corrupt the stored file', async () => {
    const lib = fakeLibrary(async (bytes) => {
      structuredClone(bytes.buffer, { transfer: [bytes.buffer as ArrayBuffer] });
      return { sections: [{ text: '' }] };
    });
    await importBook(bookFile('a.epub', 'hello'), lib);
    expect(lib.imports[0]?.asset.data).toBe('aGVsbG8=');
  });
});

describe('import messages', () => {
  it.each([
    ['The encoded data was not valid for encoding utf-8', MSG.encoding],
    ["Failed to construct 'TextDecoder': The encoding label provided ('x-mac') is invalid.", MSG.encoding],
    ['Encoding windows-1251 is not supported', MSG.encoding],
    ['Unsupported text encoding', MSG.encoding],
    ['Invalid PDF structure.', MSG.pdfDamaged],
    ['INVALID PDF HEADER', MSG.pdfDamaged],
    ['No PDF header found', MSG.pdfDamaged],
    ['This book contains invalid XML', 'This book contains invalid XML'],
    ['Invalid encoding marker later', 'Invalid encoding marker later'],
  ])('%s', (raw, shown) => {
    expect(mapImportMessage(raw)).toBe(shown);
  });
});

describe('formats', () => {
  it('accepts the 24 extensions, case-insensitively, by the last dot', () => {
    expect(BOOK_EXTENSIONS).toHaveLength(24);
    expect(ACCEPT_LIST.split(',')).toHaveLength(24);
    expect(ACCEPT_LIST.startsWith('.pdf,.epub,')).toBe(true);
    expect(extensionOf('Archive.tar.CBT')).toBe('cbt');
    expect(mediaTypeFor('azw3')).toBe('application/vnd.amazon.ebook');
  });

  it('cleans stored names', () => {
    expect(cleanFileName('a/b\\c\u0000d\u007fe.pdf')).toBe('a_b_c_d_e.pdf');
    expect(cleanFileName(`${'x'.repeat(239)}😀`)).toHaveLength(239);
  });
});
