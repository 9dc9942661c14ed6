import { describe, expect, it } from 'vitest';
import type { ActivityEntry } from './engine';
import { appendActivity, checkV1Document, newDocument, openDocument } from './open';
import { seedRecords } from './seed';

const folders = (doc: { recs: Array<Record<string, unknown>> }) =>
  doc.recs.filter((r) => r.type === 'folder');

describe('newDocument', () => {
  it('seeds the folders of a new vault with the inbox as the single notes root', () => {
    const doc = newDocument();
    expect(doc.meta).toEqual({ schemaVersion: 4, seedVersion: 0, rev: 0, origin: 'baseline', writes: 0 });
    expect([doc.bodies, doc.activity, doc.prefs]).toEqual([[], [], {}]);
    expect(folders(doc).map((f) => f.id)).toEqual([
      'folder:notes-inbox',
      'folder:wiki-business',
      'folder:wiki-places',
      'folder:wiki-people',
      'folder:wiki-people-organizations',
      'folder:wiki-projects',
      'folder:wiki-topics',
    ]);
    expect(doc.recs.find((r) => r.id === 'folder:notes-inbox')).toMatchObject({
      title: 'Vault',
      parent: null,
      locked: true,
    });
    expect(doc.recs.find((r) => r.id === 'person:me')).toMatchObject({
      isYou: true,
      folder: 'folder:wiki-people',
    });
    expect(doc.recs.every((r) => r.createdBy === 'manual' && r.created === '2026-10-19T00:00:00')).toBe(true);
  });
});

describe('openDocument', () => {
  it('removes malformed recent and usage preferences and nothing else', () => {
    const doc = {
      ...newDocument(),
      prefs: { recent: Array(101).fill('x'), usage: { a: 1, b: Infinity }, theme: 'dark' },
    };
    expect(openDocument(JSON.parse(JSON.stringify(doc))).prefs).toEqual({ theme: 'dark' });
    const good = { ...newDocument(), prefs: { recent: ['a'], usage: { a: 2 } } };
    expect(openDocument(good).prefs).toEqual({ recent: ['a'], usage: { a: 2 } });
  });

  it('retitles an Inbox root, gives other roots the inbox as parent and unlocks the daily folder', () => {
    const doc = { ...newDocument(), recs: seedRecords(true) };
    const opened = openDocument(doc);
    const byId = new Map(opened.recs.map((r) => [r.id, r]));
    expect(byId.get('folder:notes-inbox')).toMatchObject({ title: 'Vault', parent: null });
    expect(byId.get('folder:notes-daily')).toMatchObject({ parent: 'folder:notes-inbox', locked: false });
    expect(byId.get('folder:notes-daily')).not.toHaveProperty('role');
    expect(byId.get('folder:notes-ideas')!.parent).toBe('folder:notes-inbox');
    expect(byId.get('folder:wiki-topics')!.parent).toBeNull();
    // A settled tree comes back as it was.
    expect(openDocument(opened).recs).toBe(opened.recs);
  });

  it('refuses a broken version 2 document with the check message', () => {
    expect(() => openDocument({ ...newDocument(), meta: { schemaVersion: 3 } })).toThrow('Invalid QX vault');
  });
});

describe('version 1 documents', () => {
  const item = (extra: Record<string, unknown> = {}) => ({
    id: 'a1',
    done: false,
    title: 'Čaj & kava',
    body: 'Notes on tea',
    date: '2025-03-04',
    end: '',
    folder: 'inbox',
    updated: '2025-07-01T10:00:00Z',
    ...extra,
  });

  it.each([
    [{ version: 3, items: [] }, 'Invalid vault'],
    [{ version: 1, items: new Array(10_001) }, 'Invalid vault'],
    [{ version: 1, items: [item({ id: '' })] }, 'Invalid item'],
    [{ version: 1, items: [item(), item()] }, 'Invalid item'],
    [{ version: 1, items: [item({ done: 'no' })] }, 'Invalid item'],
    [{ version: 1, items: [item({ title: '   ' })] }, 'Invalid item'],
    [{ version: 1, items: [item({ updated: 'someday' })] }, 'Invalid item'],
    [{ version: 1, items: [item({ end: undefined })] }, 'Invalid field'],
    [{ version: 1, items: [item({ folder: 'f'.repeat(1001) })] }, 'Invalid field'],
  ])('refuses %j', (doc, message) => expect(() => checkV1Document(doc)).toThrow(message));

  it('converts items into notes in the inbox with their text, stamped in workspace time', () => {
    const doc = openDocument({ version: 1, items: [item(), item({ id: 'b2', body: '', date: '' })] });
    const rec = doc.recs.find((r) => r.id === 'item:a1')!;
    expect(rec).toMatchObject({
      type: 'item',
      slug: 'caj-kava-a1',
      title: 'Čaj & kava',
      created: '2025-07-01T12:00:00',
      updated: '2025-07-01T12:00:00',
      createdBy: 'manual',
      body: { folder: 'folder:notes-inbox', date: '2025-03-04' },
    });
    expect(doc.bodies).toEqual([['item:a1', 'Notes on tea']]);
    expect(doc.recs.find((r) => r.id === 'item:b2')!.body).toEqual({ folder: 'folder:notes-inbox' });
    expect(folders(doc)).toHaveLength(14);
    expect(doc.recs.find((r) => r.id === 'folder:notes-inbox')!.title).toBe('Vault');
  });
});

describe('appendActivity', () => {
  const entry = (at: string, extra: Partial<ActivityEntry> = {}): ActivityEntry => ({
    verb: 'edited',
    subject: 'note:a',
    text: 'Edited A',
    tx: at,
    at,
    actor: 'vantel@mac',
    ...extra,
  });

  it('folds an edit by the same actor within five minutes into the last entry', () => {
    const log = [entry('2026-12-14T10:00:00')];
    expect(appendActivity(log, [entry('2026-12-14T10:04:00')])).toEqual([entry('2026-12-14T10:04:00')]);
    expect(appendActivity(log, [entry('2026-12-14T10:06:00')])).toHaveLength(2);
    expect(appendActivity(log, [entry('2026-12-14T10:05:00')])).toHaveLength(2);
    expect(appendActivity(log, [entry('2026-12-14T10:01:00', { actor: 'vantel@cli' })])).toHaveLength(2);
    expect(appendActivity(log, [entry('2026-12-14T10:01:00', { verb: 'updated' })])).toHaveLength(2);
    expect(log).toHaveLength(1);
  });

  it('keeps only the newest 5,000 entries', () => {
    const log = Array.from({ length: 5000 }, (_, i) =>
      entry('2026-12-14T10:00:00', { subject: `note:${i}` }),
    );
    const out = appendActivity(log, [entry('2026-12-14T11:00:00', { subject: 'note:new' })]);
    expect(out).toHaveLength(5000);
    expect([out[0]!.subject, out.at(-1)!.subject]).toEqual(['note:1', 'note:new']);
  });
});
