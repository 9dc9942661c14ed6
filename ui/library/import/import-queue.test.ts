import { describe, expect, it } from 'vitest';
import { ImportQueue, folderImportedText, folderNameOf, batchFailureText, passStatus } from './import-queue';
import { MSG } from '../../formats/messages';
import { bookFile, fakeLibrary } from './testing';

function failingOn(names: string[]) {
  return async (bytes: Uint8Array) => {
    const text = new TextDecoder().decode(bytes);
    if (names.includes(text)) throw new Error(`Cannot read ${text}`);
    return { sections: [{ text }] };
  };
}

describe('import batches', () => {
  it('imports the same file twice once and says so', async () => {
    const lib = fakeLibrary();
    const queue = new ImportQueue(lib);
    await queue.importFiles([bookFile('a.txt', 'same')]);
    const second = await queue.importFiles([bookFile('a.txt', 'same')]);
    expect(second.status).toBe('0 books imported · 1 already in your library.');
    expect(queue.view.value.status).toBe('0 books imported · 1 already in your library.');
    expect(lib.imports).toHaveLength(1);
  });

  it.each([
    [1001, MSG.tooMany],
    [1000, null],
  ])('a batch of %i files', async (count, refusal) => {
    const lib = fakeLibrary();
    const queue = new ImportQueue(lib);
    const files = Array.from({ length: count }, (_, i) => bookFile(`${i}.exe`, 'x'));
    const expected = refusal ?? MSG.noneSupported;
    await expect(queue.importFiles(files)).rejects.toThrow(expected);
    expect(queue.view.value.error).toBe(expected);
  });

  it('refuses before the library is ready, and a batch of only unsupported files', async () => {
    const lib = fakeLibrary();
    const queue = new ImportQueue(lib);
    lib.isReady = false;
    await expect(queue.importFiles([bookFile('a.txt', 'a')])).rejects.toThrow(MSG.notReady);
    lib.isReady = true;
    await expect(queue.importFiles([bookFile('a.docm', 'a'), bookFile('b', 'b')])).rejects.toThrow(
      'No supported books found. Choose PDF, EPUB, MOBI/AZW/AZW3, FB2, CBZ/CBR/CB7/CBT, TXT, Markdown, HTML, RTF, DOCX and ODT.',
    );
    expect(lib.imports).toHaveLength(0);
  });

  it('skips unsupported files of a folder, names those of a chosen batch, and stores the folder name', async () => {
    const lib = fakeLibrary();
    const queue = new ImportQueue(lib);
    const files = [bookFile('cover.jpg', 'j', 'Shelf/cover.jpg'), bookFile('b.txt', 'b', 'Shelf/sub/b.txt')];
    const summary = await queue.importFiles(files, folderNameOf(files));
    expect(summary).toMatchObject({ imported: 1, duplicates: 0, failed: 0, status: '1 book imported.' });
    expect(lib.folder).toBe('Shelf');
    // A folder's other files are not worth a word; chosen or dropped ones are named.
    expect(queue.view.value.notBooks).toEqual([]);
    await queue.importFiles([bookFile('notes.xyz', 'n'), bookFile('c.txt', 'c')]);
    expect(queue.view.value.notBooks).toEqual(['notes.xyz']);
    await queue.importFiles([bookFile('d.txt', 'd')]);
    expect(queue.view.value.notBooks).toEqual([]);
    expect(folderNameOf([bookFile('x.txt', 'x')])).toBe('Selected folder');
  });

  it('lists failures, fails the batch, and blocks navigation until cleared', async () => {
    const lib = fakeLibrary(failingOn(['bad1', 'bad2']));
    const queue = new ImportQueue(lib);
    const batch = [bookFile('ok.txt', 'ok'), bookFile('bad1.txt', 'bad1'), bookFile('bad2.txt', 'bad2')];
    await expect(queue.importFiles(batch)).rejects.toThrow(
      '2 books could not be imported. The other books in this batch were processed.',
    );
    const view = queue.view.value;
    expect(view.status).toBe('1 book imported · 2 could not be imported.');
    expect(view.failed.map((f) => [f.name, f.message])).toEqual([
      ['bad1.txt', 'Cannot read bad1'],
      ['bad2.txt', 'Cannot read bad2'],
    ]);
    expect(queue.pendingMessage()).toBe(MSG.pendingBlocks);

    queue.skip(view.failed[0]!.key);
    expect(queue.view.value.failed.map((f) => f.name)).toEqual(['bad2.txt']);
    queue.clear();
    expect(queue.view.value).toMatchObject({ failed: [], queued: 0, error: '' });
    expect(queue.pendingMessage()).toBeNull();
  });

  it('retries failed files in front of files queued meanwhile', async () => {
    const broken = new Set(['bad']);
    const order: string[] = [];
    const lib = fakeLibrary(async (bytes) => {
      const text = new TextDecoder().decode(bytes);
      order.push(text);
      if (broken.has(text)) throw new Error('Damaged');
      return { sections: [{ text }] };
    });
    const queue = new ImportQueue(lib);
    await expect(queue.importFiles([bookFile('bad.txt', 'bad')])).rejects.toThrow(batchFailureText(1));
    expect(queue.view.value.error).toBe(
      '1 book could not be imported. The other books in this batch were processed.',
    );
    broken.clear();
    const summary = await queue.retry();
    expect(summary.status).toBe('1 book imported.');
    expect(queue.view.value).toMatchObject({ failed: [], error: '' });
    expect(order).toEqual(['bad', 'bad']);
  });

  it('runs one file at a time; a batch dropped mid-pass joins the running pass', async () => {
    let active = 0;
    let most = 0;
    const seen: string[] = [];
    const lib = fakeLibrary(async (bytes) => {
      active += 1;
      most = Math.max(most, active);
      await new Promise((resolve) => setTimeout(resolve, 5));
      active -= 1;
      seen.push(new TextDecoder().decode(bytes));
      return { sections: [{ text: '' }] };
    });
    const queue = new ImportQueue(lib);
    const progress: string[] = [];
    const stop = queue.view.subscribe((v) => {
      if (v.progress) progress.push(`${v.status} ${v.progress.done}/${v.progress.total}`);
    });
    const first = queue.importFiles([bookFile('a.txt', 'a'), bookFile('b.txt', 'b')]);
    const second = queue.importFiles([bookFile('c.txt', 'c')]);
    expect(second).toBe(first);
    const summary = await first;
    stop();
    expect(summary.imported).toBe(3);
    expect(most).toBe(1);
    expect(seen).toEqual(['a', 'b', 'c']);
    expect(progress).toEqual([
      'Importing a.txt… 0/2',
      'Importing a.txt… 0/3',
      'Importing b.txt… 1/3',
      'Importing c.txt… 2/3',
    ]);
    expect(queue.view.value).toMatchObject({ running: false, progress: null });
    await queue.idle();
  });

  it('words the summary', () => {
    expect(passStatus(1, 0, 0)).toBe('1 book imported.');
    expect(passStatus(2, 3, 1)).toBe(
      '2 books imported · 3 already in your library · 1 could not be imported.',
    );
  });
});

describe("a folder import's line", () => {
  const summary = {
    imported: 2,
    duplicates: 1,
    failed: 0,
    status: '2 books imported · 1 already in your library.',
  };
  it.each([
    [[], 'Folder imported: Shelf. 2 books imported · 1 already in your library. Books are now in All books.'],
    [
      ['a.jpg', 'sub/b.dat'],
      'Folder imported: Shelf. 2 books imported · 1 already in your library. Left out, not books: a.jpg, sub/b.dat. Books are now in All books.',
    ],
    [
      ['1', '2', '3', '4', '5', '6', '7'],
      'Folder imported: Shelf. 2 books imported · 1 already in your library. Left out, not books: 1, 2, 3, 4, 5 and 2 more. Books are now in All books.',
    ],
  ])('names what it left out: %j', (leftOut, text) => {
    expect(folderImportedText('Shelf', summary, leftOut)).toBe(text);
  });
});
