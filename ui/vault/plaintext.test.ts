import { describe, expect, it } from 'vitest';
import { AttachmentBytesCache, encodePlaintext } from './plaintext';

const utf8 = new TextEncoder();
const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

const attachment = (id: string, data: string) => ({
  id,
  note: `note:${id}`,
  name: `${id}.epub`,
  mime: 'application/epub+zip',
  size: (data.length / 4) * 3,
  data,
  added: '2026-12-14T06:00:00Z',
});

// Shapes whose JSON text the piecewise writer must reproduce exactly.
const documents: Array<[string, object]> = [
  ['no notebook', { version: 2, recs: [], meta: { rev: 1 } }],
  ['a notebook without attachments', { version: 2, notebook: { history: [] } }],
  [
    'attachments between other members, with text that needs escaping',
    {
      version: 2,
      recs: [{ id: 'note:"1"', title: 'Línea\n— 📚 \u2028 \ud800' }],
      notebook: {
        history: [],
        attachments: [attachment('a', 'QUJD'), attachment('b', 'REVGRw==')],
        reading: { 'note:a': { position: 0.5 } },
      },
      prefs: { theme: 'dark' },
    },
  ],
  [
    'members without a JSON form, and odd list entries',
    {
      version: 2,
      gone: undefined,
      fn: () => 1,
      notebook: { skip: undefined, attachments: [null, 3, 'x', undefined, [1], attachment('c', 'QUJD')] },
      after: true,
    },
  ],
  ['an empty attachment list first and last', { notebook: { attachments: [] } }],
  ['a notebook carrying toJSON', { notebook: { attachments: [], toJSON: () => ({ replaced: true }) } }],
];

describe('encodePlaintext', () => {
  it.each(documents)('writes the exact JSON bytes: %s', (_name, document) => {
    const expected = utf8.encode(JSON.stringify(document));
    expect(encodePlaintext(document)).toEqual(expected);
    const cache = new AttachmentBytesCache();
    expect(encodePlaintext(document, cache)).toEqual(expected);
    expect(encodePlaintext(document, cache)).toEqual(expected);
  });

  it('reuses the bytes of an unchanged entry and re-encodes a replaced or edited one', () => {
    const cache = new AttachmentBytesCache();
    const book = attachment('a', 'QUJD');
    const first = cache.bytesOf(book);
    expect(cache.bytesOf(book)).toBe(first);
    expect(cache.bytesOf({ ...book })).not.toBe(first);

    // Editing in place breaks the rule that entries are replaced, but must
    // still never write stale bytes.
    book.name = 'renamed.epub';
    const doc = { notebook: { attachments: [book] } };
    expect(text(encodePlaintext(doc, cache))).toBe(JSON.stringify(doc));
    const withExtra = Object.assign(book, { extra: 1 });
    expect(text(encodePlaintext({ notebook: { attachments: [withExtra] } }, cache))).toContain('"extra":1');
  });

  it('does not trust an entry holding nested objects', () => {
    const cache = new AttachmentBytesCache();
    const entry = { id: 'x', meta: { pages: 1 } };
    const doc = { notebook: { attachments: [entry] } };
    encodePlaintext(doc, cache);
    entry.meta.pages = 2;
    expect(text(encodePlaintext(doc, cache))).toBe(JSON.stringify(doc));
  });
});
