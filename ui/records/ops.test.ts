import { describe, expect, it } from 'vitest';
import { DETAILS_PROPERTY_ID, SERIES_PROPERTY_ID } from './properties';
import { defaultReadingState } from './reading';
import { note, person } from './testing/fixtures';
import { ok, refused, seedState } from './testing/harness';
import type { NoteProperty, VaultState } from './types';

const inbox = { folder: 'folder:notes-inbox' };
const base = seedState([note('note:a', 'Alpha'), person('person:ana', 'ana')], [['note:a', 'alpha text']]);

function props(state: VaultState, id: string): NoteProperty[] {
  return state.recs.get(id)?.body?.properties ?? [];
}

describe('item.create', () => {
  it.each([
    [{ id: 'task:x', title: 'T', facets: { body: inbox } }, 'Bad id'],
    [{ id: 'x7k3', title: 'T', facets: { body: inbox } }, 'Bad id'],
    [{ id: 'note:x', title: ' \n\t ', facets: { body: inbox } }, "Name can't be empty"],
    [{ id: 'note:a', title: 'Again', facets: { body: inbox } }, 'note:a already exists'],
    [
      { id: 'note:x', title: 'T', facets: { colour: 'red' } },
      'note:x needs a body, task, time or reminder; remove it with item.delete',
    ],
  ])('refuses %j with %j', (args, message) =>
    expect(refused(base, 'item.create', args).message).toBe(message),
  );

  it('creates a note with a unique slug, a collapsed title and the default body', () => {
    const one = ok(base, 'item.create', {
      id: 'note:x',
      title: '  Alpha \n ',
      facets: { body: inbox, other: 1 },
    });
    const rec = one.state.recs.get('note:x')!;
    expect(rec).toMatchObject({ title: 'Alpha', slug: 'alpha', body: inbox, aliases: [], archived: null });
    expect(rec).not.toHaveProperty('other');
    expect(one.state.bodies.get('note:x')).toBe('# Alpha\n\n');
    expect(one.result.activity[0]).toMatchObject({
      verb: 'created',
      subject: 'note:x',
      text: 'Created Alpha',
    });
    const two = ok(one.state, 'item.create', {
      id: 'note:y',
      title: 'alpha',
      facets: { body: inbox },
      body: '',
    });
    expect(two.state.recs.get('note:y')!.slug).toBe('alpha-2');
    expect(two.state.bodies.get('note:y')).toBe('');
  });

  it('takes the id tail as slug for an item without a note facet', () => {
    const out = ok(base, 'item.create', {
      id: 'todo:call-ana',
      title: 'Call',
      facets: { task: { done: false } },
    });
    expect(out.state.recs.get('todo:call-ana')!.slug).toBe('call-ana');
    expect(out.state.bodies.has('todo:call-ana')).toBe(false);
  });
});

describe('delete and body.set', () => {
  it.each([
    ['note:none', 'Record not found', 'not-found'],
    ['folder:notes-inbox', 'Use folder.delete for folders', 'invalid'],
    ['settings:main', 'The settings record is part of every vault and cannot be deleted', 'forbidden'],
  ])('refuses to delete %s', (id, message, code) => {
    const error = refused(base, 'delete', { id });
    expect([error.message, error.code]).toEqual([message, code]);
  });

  it('deletes a record with its body and logs its title', () => {
    const out = ok(base, 'delete', { id: 'note:a' });
    expect(out.state.recs.has('note:a') || out.state.bodies.has('note:a')).toBe(false);
    expect(out.result.activity[0]).toMatchObject({ verb: 'deleted', text: 'Deleted Alpha' });
  });

  it('edits pages and notes, refusing other records and over-long texts', () => {
    expect(refused(base, 'body.set', { id: 'folder:notes-inbox', body: 'x' }).message).toBe(
      'Only pages have a body',
    );
    expect(refused(base, 'body.set', { id: 'note:a', body: 'x'.repeat(1_048_577) }).message).toBe(
      'A page is limited to 1 MB',
    );
    expect(
      ok(base, 'body.set', { id: 'person:ana', body: 'Ana is a person' }).state.bodies.get('person:ana'),
    ).toBe('Ana is a person');
    const edited = ok(base, 'body.set', { id: 'note:a', body: 'x'.repeat(600_000) });
    expect(edited.state.recs.get('note:a')!.updatedBy).toBe('vantel@desk');
  });

  it('changes nothing and logs nothing for the current text', () => {
    const out = ok(base, 'body.set', { id: 'note:a', body: 'alpha text' });
    expect(out.result.changes).toEqual([]);
    expect(out.result.activity).toEqual([]);
  });
});

describe('notes.property.set', () => {
  const status: NoteProperty = { id: 'p1', name: 'Status', type: 'text', value: 'open' };
  const withStatus = ok(base, 'notes.property.set', {
    id: 'note:a',
    key: 'p1',
    base: null,
    property: status,
  }).state;

  it('adds, replaces in place and removes, logging each', () => {
    expect(props(withStatus, 'note:a')).toEqual([status]);
    const second: NoteProperty = { id: 'p2', name: 'Due', type: 'date', value: '2024-02-29' };
    const two = ok(withStatus, 'notes.property.set', {
      id: 'note:a',
      key: 'p2',
      base: null,
      property: second,
    }).state;
    const changed = { ...status, value: 'closed' };
    const out = ok(two, 'notes.property.set', { id: 'note:a', key: 'p1', base: status, property: changed });
    expect(props(out.state, 'note:a')).toEqual([changed, second]);
    expect(out.result.activity[0]!.text).toBe('Updated property Status');
    const removed = ok(out.state, 'notes.property.set', {
      id: 'note:a',
      key: 'p1',
      base: changed,
      property: null,
    });
    expect(props(removed.state, 'note:a')).toEqual([second]);
    expect(removed.result.activity[0]!.text).toBe('Removed note property');
  });

  it.each([
    ['a missing note', { id: 'note:none', key: 'p', base: null, property: null }, 'Note not found'],
    [
      'a stale base',
      { id: 'note:a', key: 'p1', base: null, property: status },
      'This property changed in another window. Your draft is still here.',
    ],
    [
      'a property with another id',
      { id: 'note:a', key: 'p9', base: null, property: status },
      'Invalid property',
    ],
    [
      'a name differing only in case and spaces',
      {
        id: 'note:a',
        key: 'p2',
        base: null,
        property: { id: 'p2', name: ' status ', type: 'text', value: '' },
      },
      'Give each property a unique name, up to 80 characters',
    ],
    [
      'a date that does not exist',
      {
        id: 'note:a',
        key: 'p2',
        base: null,
        property: { id: 'p2', name: 'Due', type: 'date', value: '2023-02-29' },
      },
      'Enter a valid property value',
    ],
    [
      'a number that is not finite',
      { id: 'note:a', key: 'p2', base: null, property: { id: 'p2', name: 'N', type: 'number', value: null } },
      'Enter a valid property value',
    ],
    [
      'a bad series value',
      {
        id: 'note:a',
        key: SERIES_PROPERTY_ID,
        base: null,
        property: {
          id: SERIES_PROPERTY_ID,
          name: 'Book series',
          type: 'text',
          value: '{"name":"","position":"1"}',
        },
      },
      'Use a series name and an optional nonnegative number with up to two decimals.',
    ],
  ])('refuses %s', (_name, args, message) => {
    expect(refused(withStatus, 'notes.property.set', args).message).toBe(message);
  });

  it('keeps a note to 100 properties', () => {
    let state = base;
    const many = Array.from({ length: 100 }, (_, i) => ({
      id: `p${i}`,
      name: `N${i}`,
      type: 'checkbox',
      value: true,
    }));
    state = ok(state, 'test.patch', { id: 'note:a', fields: { body: { ...inbox, properties: many } } }).state;
    const extra = { id: 'px', name: 'Extra', type: 'text', value: '' };
    expect(
      refused(state, 'notes.property.set', { id: 'note:a', key: 'px', base: null, property: extra }).message,
    ).toBe('A note can have up to 100 properties');
  });
});

describe('book records', () => {
  const created = ok(base, 'product.record.create', {
    id: 'note:book',
    title: '  Alpha ',
    body: 'Once upon a time',
    details: { author: 'Ana', pages: '12', page: '5' },
  });

  it('creates a note in the inbox with its text and details last', () => {
    const rec = created.state.recs.get('note:book')!;
    expect(rec).toMatchObject({ title: 'Alpha', slug: 'alpha', body: { folder: 'folder:notes-inbox' } });
    expect(created.state.bodies.get('note:book')).toBe('Once upon a time');
    const list = props(created.state, 'note:book');
    expect(list.at(-1)).toEqual({
      id: DETAILS_PROPERTY_ID,
      name: 'Record details',
      type: 'text',
      value: JSON.stringify({
        author: 'Ana',
        status: 'To read',
        page: '5',
        pages: '12',
        source: '',
        tags: '',
      }),
    });
  });

  it.each([
    [{ title: 'x'.repeat(201) }, 'Add a title of up to 200 characters'],
    [{ title: '   ' }, 'Add a title of up to 200 characters'],
    [{ body: 'x'.repeat(400_001) }, 'Text must be at most 400,000 characters'],
    [{ details: { colour: 'red' } }, 'Unknown record detail'],
    [{ details: 'Ana' }, 'Invalid record details'],
    [{ details: { tags: 't'.repeat(301) } }, 'Tags must be at most 300 characters'],
    [{ details: { status: 'Lost' } }, 'Choose a valid reading status'],
    [{ details: { page: '1.5' } }, 'Current page must be a whole positive number'],
    [{ details: { pages: '12345678' } }, 'Total pages must be a whole positive number'],
    [{ details: { page: '13', pages: '12' } }, 'Current page cannot exceed total pages'],
  ])('refuses a record with %j', (args, message) => {
    expect(refused(base, 'product.record.create', { id: 'note:n', title: 'T', ...args }).message).toBe(
      message,
    );
  });

  it('refuses when the inbox is gone', () => {
    const noInbox = ok(base, 'test.patch', { id: 'folder:notes-inbox', fields: { tree: 'wiki' } }).state;
    expect(refused(noInbox, 'product.record.create', { id: 'note:n', title: 'T' }).message).toBe(
      'Choose a valid folder',
    );
  });

  it('updates details against the base the editor saw', () => {
    const text = props(created.state, 'note:book').at(-1)!.value;
    const conflict = refused(created.state, 'product.record.details', {
      id: 'note:book',
      base: null,
      details: {},
    });
    expect([conflict.code, conflict.message]).toEqual([
      'conflict',
      'These details changed in another window. Your draft is still here.',
    ]);
    const out = ok(created.state, 'product.record.details', {
      id: 'note:book',
      base: text,
      details: { status: 'Paused' },
    });
    expect(out.result.activity[0]!.text).toBe('Updated record details');
    expect(
      refused(base, 'product.record.details', { id: 'folder:notes-inbox', base: null, details: {} }).message,
    ).toBe('Record not found');
  });

  it('edits author and series, and removes the series when its name is cleared', () => {
    const expectedDetails = props(created.state, 'note:book').at(-1)!.value;
    const edit = (state: VaultState, extra: Record<string, unknown>) =>
      ok(state, 'read.metadata.edit', {
        id: 'note:book',
        expectedDetails,
        expectedSeries: 'null',
        author: 'Bo',
        ...extra,
      });
    const withSeries = edit(created.state, { series: { name: ' Saga ', position: '2.5' } }).state;
    const list = props(withSeries, 'note:book');
    expect(list.find((p) => p.id === SERIES_PROPERTY_ID)?.value).toBe('{"name":"Saga","position":"2.5"}');
    const newDetails = list.find((p) => p.id === DETAILS_PROPERTY_ID)!.value;
    expect(JSON.parse(String(newDetails)).author).toBe('Bo');
    const cleared = ok(withSeries, 'read.metadata.edit', {
      id: 'note:book',
      expectedDetails: newDetails,
      expectedSeries: '{"name":"Saga","position":"2.5"}',
      author: 'Bo',
      series: { name: ' ', position: '' },
    }).state;
    expect(props(cleared, 'note:book').some((p) => p.id === SERIES_PROPERTY_ID)).toBe(false);
    expect(
      refused(withSeries, 'read.metadata.edit', {
        id: 'note:book',
        expectedDetails,
        expectedSeries: 'null',
        author: 'C',
        series: { name: '', position: '' },
      }).message,
    ).toBe('Book information changed. Reopen the editor to review the latest values.');
    expect(
      refused(created.state, 'read.metadata.edit', {
        id: 'note:book',
        expectedDetails,
        expectedSeries: 'null',
        author: 'C',
        series: { name: '', position: '3' },
      }).message,
    ).toBe('Use a series name and an optional nonnegative number with up to two decimals.');
    const archived = ok(created.state, 'test.patch', {
      id: 'note:book',
      fields: { archived: '2026-12-01T00:00:00' },
    }).state;
    expect(
      refused(archived, 'read.metadata.edit', {
        id: 'note:book',
        expectedDetails,
        expectedSeries: 'null',
        author: '',
      }).message,
    ).toBe('Choose an active book');
  });

  it('saves reading progress into the details: Finished at the end, Reading otherwise', () => {
    const save = (section: number, offset: number) =>
      JSON.parse(
        String(
          props(
            ok(created.state, 'kavra.reader.update', {
              id: 'note:book',
              state: { ...defaultReadingState(), total: 12, section, offset },
              base: null,
            }).state,
            'note:book',
          ).at(-1)!.value,
        ),
      );
    expect(save(12, 0.98)).toMatchObject({ page: '12', pages: '12', status: 'Finished', author: 'Ana' });
    expect(save(12, 0.97)).toMatchObject({ status: 'Reading' });
    expect(save(3, 1)).toMatchObject({ page: '3', status: 'Reading' });
    expect(
      refused(created.state, 'kavra.reader.update', {
        id: 'note:none',
        state: defaultReadingState(),
        base: null,
      }).message,
    ).toBe('Book not found');
    expect(
      refused(created.state, 'kavra.reader.update', { id: 'note:book', state: { version: 2 }, base: null })
        .message,
    ).toBe('Invalid reading position');
  });
});
