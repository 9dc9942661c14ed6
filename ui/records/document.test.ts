import { describe, expect, it } from 'vitest';
import { checkDocument } from './document';
import type { Notebook, VaultDocument } from './document-types';
import { newDocument } from './open';
import { defaultReadingState } from './reading';
import { note } from './testing/fixtures';

type Doc = VaultDocument & Record<string, unknown>;

function base(): Doc {
  const doc = newDocument() as Doc;
  doc.recs.push(note('note:a', 'A'));
  doc.bodies.push(['note:a', 'text']);
  doc.notebook = { attachments: [], history: [], templates: [], views: [], bookmarks: [], reading: {} };
  return doc;
}

const nb = (doc: Doc) => doc.notebook as Notebook;
const recA = (doc: Doc) => doc.recs.find((r) => r.id === 'note:a')!;
const setProps = (doc: Doc, properties: unknown[]) => {
  recA(doc).body = { folder: 'folder:notes-inbox', properties: properties as never };
};
const reading = (extra: Record<string, unknown>) => ({ ...defaultReadingState(), ...extra });
const attachment = (extra: Record<string, unknown> = {}) => ({
  id: 'book-1',
  note: 'note:a',
  name: 'a.txt',
  mime: 'text/plain',
  size: 3,
  data: 'YWJj',
  added: '2026-12-14T10:00:00.000Z',
  ...extra,
});
const bm = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  parent: null,
  label: '',
  kind: 'note',
  target: 'note:a',
  ...extra,
});
const group = (id: string, parent: string | null, label = id) => ({ id, parent, label, kind: 'group' });

const CASES: Array<[string, (doc: Doc) => unknown, string]> = [
  ['not an object', () => 'text', 'Invalid QX vault'],
  ['version 1', (d) => ({ ...d, version: 1 }), 'Invalid QX vault'],
  ['schema version 3', (d) => ({ ...d, meta: { ...d.meta, schemaVersion: 3 } }), 'Invalid QX vault'],
  ['no preferences', (d) => ({ ...d, prefs: null }), 'Invalid QX vault'],
  ['bodies not a list', (d) => ({ ...d, bodies: {} }), 'Invalid QX vault'],
  ['activity missing', (d) => ({ ...d, activity: undefined }), 'Invalid QX vault'],
  ['20,001 records', (d) => ({ ...d, recs: new Array(20_001).fill(d.recs[0]) }), 'Invalid QX vault'],
  ['a record that is not an object', (d) => void d.recs.push(7 as never), 'Invalid record'],
  ['two records with one id', (d) => void d.recs.push(note('note:a', 'again')), 'Invalid record'],
  ['a record without a slug', (d) => void (recA(d).slug = 5 as never), 'Invalid record'],
  [
    'a folder order with a repeat',
    (d) => void (d.recs[0]!.kavraOrder = ['note:a', 'note:a']),
    'Invalid folder order',
  ],
  [
    'a folder order entry that is no id',
    (d) => void (d.recs[0]!.kavraOrder = ['Note A']),
    'Invalid folder order',
  ],
  [
    'a bad series',
    (d) =>
      setProps(d, [
        {
          id: 'quib-book-series',
          name: 'Book series',
          type: 'text',
          value: '{"name":"S","position":"1.234"}',
        },
      ]),
    'Use a series name and an optional nonnegative number with up to two decimals.',
  ],
  [
    'a series with an extra key',
    (d) =>
      setProps(d, [
        {
          id: 'quib-book-series',
          name: 'Book series',
          type: 'text',
          value: '{"name":"S","position":"","x":1}',
        },
      ]),
    'Use a series name and an optional nonnegative number with up to two decimals.',
  ],
  [
    '101 properties',
    (d) =>
      setProps(
        d,
        Array.from({ length: 101 }, (_, i) => ({ id: `p${i}`, name: `n${i}`, type: 'text', value: '' })),
      ),
    'A note can have up to 100 properties',
  ],
  [
    'a property named twice',
    (d) =>
      setProps(d, [
        { id: 'a', name: 'Status', type: 'text', value: '' },
        { id: 'b', name: ' status ', type: 'text', value: '' },
      ]),
    'Give each property a unique name, up to 80 characters',
  ],
  [
    'a property value of the wrong type',
    (d) => setProps(d, [{ id: 'a', name: 'Done', type: 'checkbox', value: 'yes' }]),
    'Enter a valid property value',
  ],
  [
    'details with a bad status',
    (d) =>
      setProps(d, [
        { id: 'kavra-product-details', name: 'Record details', type: 'text', value: '{"status":"Lost"}' },
      ]),
    'Choose a valid reading status',
  ],
  [
    'details that are not JSON',
    (d) => setProps(d, [{ id: 'kavra-product-details', name: 'Record details', type: 'text', value: 'Ana' }]),
    'Invalid record details',
  ],
  [
    'an unknown type',
    (d) => void d.recs.push({ ...note('gadget:1', 'G'), type: 'gadget' }),
    'Invalid record: unknown type gadget',
  ],
  [
    'an item with an empty title',
    (d) => void (recA(d).title = ''),
    'Invalid record: title: must be 1 to 2000 characters',
  ],
  [
    'a person with four faults',
    (d) =>
      void Object.assign(
        d.recs.find((r) => r.id === 'person:me')!,
        { created: 'yesterday', handle: 'Me', tags: 'x', folder: 'people' },
      ),
    'Invalid record: created: must be a date-time; folder: must be a record id; handle: must be lower-case letters, digits and dashes',
  ],
  [
    'a note facet without a folder',
    (d) => void (recA(d).body = { date: '2026-01-01' } as never),
    'Invalid record: body.folder: must be a record id',
  ],
  ['a body of an unknown record', (d) => void d.bodies.push(['note:zz', 'x']), 'Invalid body'],
  [
    'a body over 500,000 characters',
    (d) => void (d.bodies[0] = ['note:a', 'x'.repeat(500_001)]),
    'Invalid body',
  ],
  ['a body that is not a pair', (d) => void d.bodies.push(['note:a'] as never), 'Invalid body'],
  ['a notebook that is not an object', (d) => void (d.notebook = [] as never), 'Invalid notebook resources'],
  [
    '401 history entries',
    (d) => void (nb(d).history = new Array(401).fill({})),
    'Invalid notebook resources',
  ],
  [
    'templates missing',
    (d) => void delete (nb(d) as Record<string, unknown>).templates,
    'Invalid notebook resources',
  ],
  [
    '501 bookmarks',
    (d) => void (nb(d).bookmarks = Array.from({ length: 501 }, (_, i) => bm(`b${i}`)) as never),
    'Keep up to 500 bookmarks',
  ],
  [
    'a bookmark with an extra field',
    (d) => void (nb(d).bookmarks = [bm('b', { colour: 'red' })] as never),
    'Invalid bookmark field',
  ],
  [
    'a bookmark group cycle',
    (d) => void (nb(d).bookmarks = [group('g1', 'g2'), group('g2', 'g1')] as never),
    'Bookmark groups cannot contain themselves or exceed 12 levels',
  ],
  ['reading that is a list', (d) => void (nb(d).reading = [] as never), 'Invalid reading library'],
  [
    'a reading key that is no id',
    (d) => void (nb(d).reading = { 'Book A': defaultReadingState() }),
    'Invalid reading record',
  ],
  [
    'a section past the total',
    (d) => void (nb(d).reading = { 'note:a': reading({ section: 3, total: 2 }) } as never),
    'Invalid reading position',
  ],
  [
    'an unknown reading field',
    (d) => void (nb(d).reading = { 'note:a': reading({ scroll: 1 }) } as never),
    'Invalid reading state field',
  ],
  [
    'a fractional anchor',
    (d) => void (nb(d).reading = { 'note:a': reading({ anchor: 1.5 }) } as never),
    'Invalid reading text anchor',
  ],
  [
    'a text size of 49',
    (d) => void (nb(d).reading = { 'note:a': reading({ options: { size: 49 } }) } as never),
    'Invalid reading appearance',
  ],
  [
    'a colour name',
    (d) => void (nb(d).reading = { 'note:a': reading({ options: { paperColor: 'white' } }) } as never),
    'Invalid reading colour',
  ],
  [
    'a mark note over 4,000 characters',
    (d) =>
      void (nb(d).reading = {
        'note:a': reading({
          marks: [{ id: 'm', kind: 'place', section: 1, offset: 0, label: '', note: 'n'.repeat(4001) }],
        }),
      } as never),
    'Annotation notes must be at most 4,000 characters',
  ],
  [
    'a highlight ending before it starts',
    (d) =>
      void (nb(d).reading = {
        'note:a': reading({
          marks: [
            { id: 'm', kind: 'highlight', section: 1, offset: 0, label: '', quote: 'q', start: 5, end: 5 },
          ],
        }),
      } as never),
    'Invalid highlighted passage',
  ],
  [
    'reading states over 2 MiB',
    (d) =>
      void (nb(d).reading = Object.fromEntries(
        Array.from({ length: 400 }, (_, i) => [
          `note:r${i}`,
          reading({
            marks: Array.from({ length: 50 }, (_, j) => ({
              id: `m${j}`,
              kind: 'place',
              section: 1,
              offset: 0,
              label: 'l'.repeat(60),
            })),
          }),
        ]),
      ) as never),
    'Saved reading places exceed the 2 MiB allowance',
  ],
  [
    'an attachment whose size disagrees with its data',
    (d) => void (nb(d).attachments = [attachment({ size: 4 })] as never),
    'Invalid attachment (maximum 8 MiB per file)',
  ],
  [
    'an attachment name with a slash',
    (d) => void (nb(d).attachments = [attachment({ name: 'a/b.txt' })] as never),
    'Invalid attachment (maximum 8 MiB per file)',
  ],
  [
    'Base64 with a stray character',
    (d) => void (nb(d).attachments = [attachment({ data: 'YW*j' })] as never),
    'Invalid attachment (maximum 8 MiB per file)',
  ],
  [
    'two attachments with one id',
    (d) => void (nb(d).attachments = [attachment(), attachment()] as never),
    'Duplicate attachment',
  ],
];

describe('checkDocument', () => {
  it('accepts a new vault and a filled notebook, returning the same object', () => {
    const doc = base();
    nb(doc).attachments = [attachment(), attachment({ id: 'book-2', size: 1, data: 'YQ==' })];
    nb(doc).bookmarks = [group('g', null), bm('b', { parent: 'g' })] as never;
    nb(doc).reading = {
      'note:a': reading({ anchor: 4, options: { textColor: '#112233', direction: 'rtl' } }),
    } as never;
    expect(checkDocument(doc)).toBe(doc);
    const plain = newDocument();
    expect(checkDocument(plain)).toBe(plain);
    // A record is an open object: fields not listed for its type are kept.
    const open = base();
    recA(open).readingColour = 'amber';
    expect(checkDocument(open).recs.find((r) => r.id === 'note:a')!.readingColour).toBe('amber');
  });

  it.each(CASES)('refuses %s', (_name, mutate, message) => {
    const doc = base();
    const replaced = mutate(doc);
    expect(() => checkDocument(replaced ?? doc)).toThrow(message);
    try {
      checkDocument(replaced ?? doc);
    } catch (error) {
      expect((error as Error).message).toBe(message);
    }
  });

  it('checks again a reading state that was edited in place after it passed', () => {
    const doc = base();
    const state = reading({ options: { size: 20 } });
    nb(doc).reading = { 'note:a': state } as never;
    expect(() => checkDocument(doc)).not.toThrow();
    (state.options as Record<string, unknown>).size = 49;
    expect(() => checkDocument(doc)).toThrow('Invalid reading appearance');
    (state.options as Record<string, unknown>).size = 20;
    Object.assign(state, { scroll: undefined });
    expect(() => checkDocument(doc)).toThrow('Invalid reading state field');
  });

  it('refuses attachments over the 32 MiB allowance', () => {
    const doc = base();
    const data = 'A'.repeat(11_184_808) + 'AA==';
    const size = 8_388_607;
    nb(doc).attachments = [0, 1, 2, 3, 4].map((i) => attachment({ id: `book-${i}`, data, size }));
    expect(() => checkDocument(doc)).toThrow(
      'Attachments exceed the 32 MiB vault allowance. Remove an attachment first.',
    );
    nb(doc).attachments = nb(doc).attachments.slice(0, 4);
    expect(() => checkDocument(doc)).not.toThrow();
  });
});
