import { describe, expect, it } from 'vitest';
import { MSG } from '../formats/messages';
import { bookmarkedBooks, toggleBookmark } from './bookmarks';
import { flushLibrary, navigateAfterFlush, type FlushSteps } from './flush';
import { paletteResults, readingKeyHints } from './palette';
import { defaultRailOrder, restoreRailOrder } from './rail';
import { NOT_READY_MESSAGE, waitUntilReady } from './readiness';
import { book } from './testing';

function steps(log: string[], patch: Partial<FlushSteps> = {}): FlushSteps {
  const step = (name: string) => async () => {
    log.push(name);
  };
  return {
    importsIdle: step('imports'),
    readingSavesSettled: step('reading'),
    pendingImports: () => null,
    saveUnsavedWork: step('unsaved'),
    vaultIdle: step('vault'),
    retryPreferences: step('prefs'),
    ...patch,
  };
}

describe('flush before switching', () => {
  it('runs its steps in order and then navigates', async () => {
    const log: string[] = [];
    const went = await navigateAfterFlush(
      steps(log),
      () => void log.push('go'),
      (m) => log.push(`alert ${m}`),
    );
    expect(went).toBe(true);
    expect(log).toEqual(['imports', 'reading', 'unsaved', 'vault', 'prefs', 'go']);
  });

  it.each([
    ['pending imports', { pendingImports: () => MSG.pendingBlocks }, MSG.pendingBlocks],
    [
      'an editor that cannot save',
      { saveUnsavedWork: () => Promise.reject(new Error('Book information is still saving.')) },
      'Book information is still saving.',
    ],
    [
      'a failed preference write',
      { retryPreferences: () => Promise.reject(new Error('Vault is locked')) },
      'Vault is locked',
    ],
  ])('blocks navigation on %s', async (_name, patch, message) => {
    const log: string[] = [];
    const went = await navigateAfterFlush(
      steps(log, patch),
      () => void log.push('go'),
      (m) => log.push(`alert ${m}`),
    );
    expect(went).toBe(false);
    expect(log).not.toContain('go');
    expect(log.at(-1)).toBe(`alert ${message}`);
  });

  it('checks pending imports only after the running batch has finished', async () => {
    let pending: string | null = null;
    const flush = flushLibrary(
      steps([], {
        importsIdle: async () => {
          await Promise.resolve();
          pending = MSG.pendingBlocks;
        },
        pendingImports: () => pending,
      }),
    );
    await expect(flush).rejects.toThrow(MSG.pendingBlocks);
  });
});

describe('readiness', () => {
  it('polls every 20 ms up to 250 times, then gives up', async () => {
    const waits: number[] = [];
    const sleep = async (ms: number) => void waits.push(ms);
    await expect(waitUntilReady(() => false, sleep)).rejects.toThrow(NOT_READY_MESSAGE);
    expect(waits).toHaveLength(250);
    expect(new Set(waits)).toEqual(new Set([20]));
    let calls = 0;
    await waitUntilReady(() => ++calls > 3, sleep);
    expect(calls).toBe(4);
  });
});

describe('rail order', () => {
  it.each([
    [
      'a full custom order',
      { top: ['search', 'new-tab', 'files', 'recent'], bottom: ['bookmarks', 'lock', 'settings', 'theme'] },
      true,
    ],
    [
      'a missing tool',
      { top: ['new-tab', 'search', 'files'], bottom: ['bookmarks', 'lock', 'settings', 'theme'] },
      false,
    ],
    [
      'a repeated tool',
      { top: ['new-tab', 'search', 'search', 'files', 'recent'], bottom: ['lock', 'settings', 'theme'] },
      false,
    ],
    [
      'an unknown tool',
      {
        top: ['new-tab', 'search', 'files', 'bookmarks', 'recent', 'chat'],
        bottom: ['lock', 'settings', 'theme'],
      },
      false,
    ],
    [
      'a flat list',
      ['new-tab', 'search', 'files', 'bookmarks', 'recent', 'theme', 'settings', 'lock'],
      false,
    ],
  ])('%s', (_name, stored, kept) => {
    expect(restoreRailOrder(stored)).toEqual(kept ? stored : defaultRailOrder());
  });

  it('inserts the import tool before search in an order saved without it', () => {
    const stored = { top: ['files', 'search', 'bookmarks', 'recent'], bottom: ['theme', 'settings', 'lock'] };
    expect(restoreRailOrder(stored).top).toEqual(['files', 'new-tab', 'search', 'bookmarks', 'recent']);
  });
});

describe('bookmarks in the library', () => {
  it('lists distinct note and heading targets in order, and toggles the note bookmark', () => {
    const marks = [
      { id: 'g', kind: 'group' },
      { id: '1', kind: 'heading', target: 'note:b' },
      { id: '2', kind: 'note', target: 'note:a' },
      { id: '3', kind: 'note', target: 'note:b' },
      { id: '4', kind: 'folder', target: 'folder:x' },
    ];
    expect(bookmarkedBooks(marks)).toEqual(['note:b', 'note:a']);
    expect(toggleBookmark(marks, 'note:b')).toEqual({ op: 'remove', id: '3' });
    const put = toggleBookmark(marks, 'note:c');
    expect(put).toMatchObject({
      op: 'put',
      bookmark: { parent: null, label: '', kind: 'note', target: 'note:c' },
    });
  });
});

describe('search palette', () => {
  const books = Array.from({ length: 70 }, (_, i) =>
    book({ title: `Volume ${i + 1}`, details: { author: 'Sand' } }),
  );

  it('matches books and commands, commands only after ">", at most 60 results', () => {
    expect(paletteResults(books, '')).toHaveLength(60);
    expect(paletteResults(books, '>').map((r) => r.title)).toEqual([
      'Import books',
      'Settings',
      'Annotation notebook',
    ]);
    expect(paletteResults(books, '>volume')).toEqual([]);
    expect(paletteResults(books, '> SETT').map((r) => r.title)).toEqual(['Settings']);
    expect(paletteResults(books, 'volume 70 sand').map((r) => r.title)).toEqual(['Volume 70']);
    expect(paletteResults(books, 'volume 7 sand')).toHaveLength(8);
    expect(paletteResults(books, 'volume 7')[0]).toMatchObject({ kind: 'book', subtitle: 'Sand' });
  });

  it('names the reading shortcuts for the keyboard in front of the user', () => {
    const linux = { platform: 'Linux x86_64', userAgent: '' };
    expect(readingKeyHints(linux).map((hint) => `${hint.keys} ${hint.label}`)).toEqual([
      'Ctrl+F Find in book',
      'Ctrl+D Save place',
      'Ctrl+Shift+H Highlight selection',
    ]);
    expect(readingKeyHints({ platform: 'MacIntel', userAgent: '' })[2]?.keys).toBe('⌘⇧H');
  });

  it("offers the window's own commands after the library's, matched the same way", () => {
    const host = [
      { id: 'backup', title: 'Back up', run: () => undefined },
      { id: 'restore', title: 'Restore backup', run: () => undefined },
    ];
    expect(paletteResults(books, '>', host).map((r) => r.title)).toEqual([
      'Import books',
      'Settings',
      'Annotation notebook',
      'Back up',
      'Restore backup',
    ]);
    expect(paletteResults(books, 'back', host).map((r) => r.title)).toEqual(['Back up', 'Restore backup']);
    expect(paletteResults(books, '', host)).toHaveLength(60);
  });
});
