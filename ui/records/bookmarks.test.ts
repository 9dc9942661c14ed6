import { describe, expect, it } from 'vitest';
import { batchBookmarks, changeBookmarks } from './bookmark-changes';
import { checkBookmarks, headingAnchors, type Bookmark, type TargetLookup } from './bookmarks';
import { slugify } from './ids';

const recs: Record<string, Record<string, unknown>> = {
  'note:a': { id: 'note:a', type: 'item', body: { folder: 'folder:notes-inbox' }, archived: null },
  'note:b': { id: 'note:b', type: 'item', body: { folder: 'folder:notes-inbox' }, archived: null },
  'note:old': {
    id: 'note:old',
    type: 'item',
    body: { folder: 'folder:notes-inbox' },
    archived: '2026-01-01',
  },
  'todo:t': { id: 'todo:t', type: 'item', task: {}, archived: null },
  'folder:notes-inbox': { id: 'folder:notes-inbox', type: 'folder', tree: 'notes', archived: null },
  'folder:wiki-topics': { id: 'folder:wiki-topics', type: 'folder', tree: 'wiki', archived: null },
};
const lookup: TargetLookup = {
  record: (id) => recs[id],
  body: (id) => (id === 'note:a' ? '# Intro\n\ntext\n## Intro\n### Čaj & kava ##\n' : ''),
};

const note = (id: string, target: string, parent: string | null = null): Bookmark => ({
  id,
  parent,
  label: '',
  kind: 'note',
  target,
});
const group = (id: string, label: string, parent: string | null = null): Bookmark => ({
  id,
  parent,
  label,
  kind: 'group',
});
const put = (list: Bookmark[], bookmark: Bookmark) => changeBookmarks(list, { op: 'put', bookmark }, lookup);
const message = (fn: () => unknown) => {
  try {
    fn();
  } catch (error) {
    return (error as Error).message;
  }
  return 'no refusal';
};

describe('bookmark tree rules', () => {
  it('allows 12 levels and refuses 13 and any cycle', () => {
    const chain = (n: number) =>
      Array.from({ length: n }, (_, i) => group(`g${i}`, `G${i}`, i === 0 ? null : `g${i - 1}`));
    expect(() => checkBookmarks(chain(12))).not.toThrow();
    const tooDeep = 'Bookmark groups cannot contain themselves or exceed 12 levels';
    expect(message(() => checkBookmarks(chain(13)))).toBe(tooDeep);
    expect(message(() => checkBookmarks([...chain(12), note('n', 'note:a', 'g11')]))).toBe(tooDeep);
    expect(message(() => checkBookmarks([group('g', 'G', 'g')]))).toBe(tooDeep);
    expect(message(() => checkBookmarks([note('n', 'note:a'), note('m', 'note:b', 'n')]))).toBe(tooDeep);
    expect(message(() => checkBookmarks([note('m', 'note:b', 'missing')]))).toBe(tooDeep);
  });

  it.each([
    [{ id: 'g', parent: null, label: '  ', kind: 'group' }, 'Name the bookmark group'],
    [{ id: 'n', parent: null, label: '', kind: 'note', target: 'Note A' }, 'Invalid bookmark target'],
    [
      { id: 'h', parent: null, label: '', kind: 'heading', target: 'note:a', heading: '' },
      'Invalid heading bookmark',
    ],
    [
      { id: 's', parent: null, label: '', kind: 'search', query: ' ', pinned: false },
      'Enter a search before bookmarking it',
    ],
    [
      { id: 's', parent: null, label: '', kind: 'search', query: '', pinned: true, bookmarked: false },
      'Enter a search before bookmarking it',
    ],
    [{ id: 'bad id', parent: null, label: '', kind: 'group' }, 'Invalid bookmark'],
    [{ id: 'x', parent: null, label: 'tab\there', kind: 'group' }, 'Invalid bookmark'],
    [{ id: 'x', parent: null, label: '', kind: 'toString' }, 'Invalid bookmark'],
  ])('refuses %j', (bookmark, text) => expect(message(() => checkBookmarks([bookmark]))).toBe(text));

  it('accepts an empty search only when kept by bookmarked, else pinned', () => {
    expect(() =>
      checkBookmarks([{ id: 's', parent: null, label: '', kind: 'search', query: '', pinned: true }]),
    ).not.toThrow();
    expect(() =>
      checkBookmarks([
        { id: 's', parent: null, label: '', kind: 'search', query: '', pinned: false, bookmarked: true },
      ]),
    ).not.toThrow();
  });

  it('gives repeated headings numbered anchors', () => {
    expect(headingAnchors(lookup.body('note:a'), slugify)).toEqual(['intro', 'intro-2', 'caj-kava']);
  });
});

describe('kavra.bookmark.change', () => {
  const start = [group('g', 'Reading'), note('n1', 'note:a', 'g')];

  it('puts new bookmarks after checking availability and equivalence', () => {
    expect(put(start, note('n2', 'note:a')).map((b) => b.id)).toEqual(['g', 'n1', 'n2']);
    expect(message(() => put(start, note('n2', 'note:a', 'g')))).toBe('Already bookmarked in this group');
    expect(message(() => put(start, group('g2', 'READING')))).toBe('Already bookmarked in this group');
    expect(message(() => put(start, note('n2', 'note:old')))).toBe('Item is archived or removed');
    expect(message(() => put(start, note('n2', 'todo:t')))).toBe('Item is archived or removed');
    const folder = (target: string): Bookmark => ({
      id: 'f',
      parent: null,
      label: '',
      kind: 'folder',
      target,
    });
    expect(put(start, folder('folder:notes-inbox'))).toHaveLength(3);
    expect(message(() => put(start, folder('folder:wiki-topics')))).toBe('Item is archived or removed');
    const heading = (h: string, target = 'note:a'): Bookmark => ({
      id: 'h',
      parent: null,
      label: '',
      kind: 'heading',
      target,
      heading: h,
    });
    expect(put(start, heading('intro-2'))).toHaveLength(3);
    expect(message(() => put(start, heading('outro')))).toBe('Heading no longer exists');
    expect(message(() => put(start, heading('intro', 'note:old')))).toBe('Note is archived or removed');
  });

  it('replaces in place, refusing a change of kind, without rechecking an equivalent target', () => {
    const renamed = put(start, { ...note('n1', 'note:a', 'g'), label: 'Mine' });
    expect(renamed[1]).toMatchObject({ id: 'n1', label: 'Mine' });
    expect(message(() => put(start, group('n1', 'Now a group')))).toBe('Bookmark type cannot change');
    // An equivalent bookmark may stay even if its target became unavailable.
    const stale = [note('old', 'note:old')];
    expect(put(stale, { ...note('old', 'note:old'), label: 'x' })[0]!.label).toBe('x');
  });

  it('moves a removed group’s children into its place and drops duplicates', () => {
    const list = [
      note('top', 'note:b'),
      group('g', 'G'),
      note('c1', 'note:a', 'g'),
      note('c2', 'note:b', 'g'),
      note('after', 'note:a', 'x'),
    ];
    list.pop();
    const out = changeBookmarks(list, { op: 'remove', id: 'g' }, lookup);
    expect(out).toEqual([note('top', 'note:b'), note('c1', 'note:a')]);
    const clash = [group('p', 'Same'), group('g', 'G'), group('child', 'same', 'g')];
    expect(message(() => changeBookmarks(clash, { op: 'remove', id: 'g' }, lookup))).toBe(
      'Rename the group “same” before removing this one',
    );
    expect(message(() => changeBookmarks(clash, { op: 'remove', id: 'zz' }, lookup))).toBe(
      'Bookmark not found',
    );
  });

  it('moves before a sibling or to the end of the new parent', () => {
    const list = [group('g', 'G'), note('a', 'note:a', 'g'), group('h', 'H'), note('b', 'note:b')];
    expect(changeBookmarks(list, { op: 'move', id: 'b', parent: 'g' }, lookup).map((x) => x.id)).toEqual([
      'g',
      'a',
      'b',
      'h',
    ]);
    expect(
      changeBookmarks(list, { op: 'move', id: 'b', parent: 'g', before: 'a' }, lookup).map((x) => x.id),
    ).toEqual(['g', 'b', 'a', 'h']);
    // A parent without children takes the bookmark at the end of the list.
    expect(changeBookmarks(list, { op: 'move', id: 'a', parent: 'h' }, lookup).map((x) => x.id)).toEqual([
      'g',
      'h',
      'b',
      'a',
    ]);
    expect(
      message(() => changeBookmarks(list, { op: 'move', id: 'b', parent: 'g', before: 'b' }, lookup)),
    ).toBe('Choose another position');
    expect(
      message(() => changeBookmarks(list, { op: 'move', id: 'b', parent: 'g', before: 'h' }, lookup)),
    ).toBe('The bookmark destination changed');
    expect(message(() => changeBookmarks(list, { op: 'move', id: 'g', parent: 'g' }, lookup))).toBe(
      'Bookmark groups cannot contain themselves or exceed 12 levels',
    );
  });
});

describe('kavra.bookmark.batch', () => {
  const list = [group('g', 'G'), note('a', 'note:a', 'g'), group('h', 'H'), note('b', 'note:b')];

  it.each([
    [{ ids: [], action: 'remove' }, 'Select between 1 and 500 bookmarks'],
    [{ ids: ['a'], action: 'copy' }, 'Select between 1 and 500 bookmarks'],
    [{ ids: ['a', 'gone'], action: 'remove' }, 'A selected bookmark no longer exists'],
    [{ ids: ['a'], action: 'move', parent: 'b' }, 'Choose a bookmark group'],
  ])('refuses %j', (batch, text) => expect(message(() => batchBookmarks(list, batch))).toBe(text));

  it('moves selected bookmarks in order, skipping those that move with a selected group', () => {
    const out = batchBookmarks(list, { ids: ['b', 'g', 'a', 'b'], action: 'move', parent: 'h' });
    expect(out.map((x) => `${x.id}<${x.parent}`)).toEqual(['a<g', 'h<null', 'b<h', 'g<h']);
  });

  it('removes several, children of a removed group moving up first', () => {
    expect(batchBookmarks(list, { ids: ['g', 'a'], action: 'remove' }).map((x) => x.id)).toEqual(['h', 'b']);
  });
});
