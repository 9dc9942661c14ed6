import { describe, expect, it } from 'vitest';
import { actorLabel, defineOp, execOp, runNested } from './engine';
import { OpError } from './errors';
import { applyChanges } from './state';
import { note } from './testing/fixtures';
import { AT, OWNER, ok, refused, runChecked, seedState } from './testing/harness';

defineOp<{ record: Record<string, unknown> }>({
  name: 'test.create',
  label: 'Create',
  exec: (tx, args) => void tx.create(args.record as never),
});
defineOp<{ id: string }>({
  name: 'test.churn',
  label: 'Churn',
  exec(tx, args) {
    // Create, change and remove within one transaction: the net effect is nothing.
    tx.create({
      id: args.id,
      type: 'item',
      slug: 'tmp',
      title: 'Temp',
      body: { folder: 'folder:notes-inbox' },
    });
    tx.setBody(args.id, 'draft');
    tx.patch(args.id, { title: 'Temp 2' });
    tx.remove(args.id);
  },
});
defineOp<Record<string, never>>({
  name: 'test.throws',
  label: 'Throw',
  exec() {
    throw new TypeError('boom');
  },
});
defineOp<{ op: string }>({
  name: 'test.nested',
  label: 'Nested',
  exec: (tx, args) => runNested(tx, { op: args.op }),
});

describe('execOp', () => {
  const book = note('note:b', 'Book', {
    body: { folder: 'folder:notes-inbox', outside: true },
    ids: ['note:former'],
  });
  const state = seedState([book], [['note:b', 'text']]);

  it.each([
    ['an unknown op', 'nope.op', {}, 'Unknown op nope.op'],
    ['arguments that are not an object', 'delete', [1, 2], 'Op arguments must be an object'],
    ['a plain failure inside an op', 'test.throws', {}, 'boom'],
    ['a nested unknown op', 'test.nested', { op: 'ghost' }, 'Unknown op ghost'],
    [
      'creating an id listed as a former id',
      'test.create',
      { record: { id: 'note:former', type: 'item', slug: 's', title: 'x' } },
      'note:former already exists',
    ],
    [
      'an item left without a facet',
      'test.create',
      { record: { id: 'note:n', type: 'item', slug: 's', title: 'x' } },
      'note:n needs a body, task, time or reminder; remove it with item.delete',
    ],
    [
      'an item left without a title',
      'test.patch',
      { id: 'note:b', fields: { title: '' } },
      'An item needs a title',
    ],
  ])('refuses %s without touching the state', (_name, op, args, message) => {
    const error = refused(state, op, args as Record<string, unknown>);
    expect(error.message).toBe(message);
    expect(error.code).toBe('invalid');
  });

  it('yields no changes, no new state and no revision for an identical patch', () => {
    const out = ok(state, 'test.patch', { id: 'note:b', fields: { title: 'Book' }, stamp: false });
    expect(out.result.changes).toEqual([]);
    expect(out.state).toBe(state);
  });

  it('nets out work undone inside one transaction', () => {
    expect(ok(state, 'test.churn', { id: 'note:tmp' }).result.changes).toEqual([]);
  });

  it('stamps creations and patches with the call time and actor label', () => {
    const later = '2026-12-15T08:30:00';
    const out = ok(
      state,
      'test.patch',
      { id: 'note:b', fields: { title: 'Renamed', gone: undefined } },
      later,
    );
    const rec = out.state.recs.get('note:b')!;
    expect([rec.updated, rec.updatedBy, rec.created]).toEqual([later, 'vantel@desk', book.created]);
    expect(out.result).toMatchObject({ op: 'test.patch', at: later, actor: OWNER });
  });

  it('resolves a former id in the arguments to the live record', () => {
    const out = ok(state, 'body.set', { id: 'note:former', body: 'new text' });
    expect(out.state.bodies.get('note:b')).toBe('new text');
    expect(out.result.activity).toEqual([
      {
        verb: 'edited',
        subject: 'note:b',
        text: 'Edited Book',
        tx: out.result.txId,
        at: AT,
        actor: 'vantel@desk',
      },
    ]);
  });

  it('keeps an outside mark the operation dropped, without restamping', () => {
    const out = ok(state, 'test.patch', { id: 'note:b', fields: { body: { folder: 'folder:notes-inbox' } } });
    expect(out.state.recs.get('note:b')!.body).toEqual({ folder: 'folder:notes-inbox', outside: true });
    const edited = ok(state, 'body.set', { id: 'note:b', body: 'owner edit' });
    expect(edited.state.recs.get('note:b')!.body?.outside).toBe(true);
  });

  it('lists record changes before body changes, each in first-touch order', () => {
    const out = ok(state, 'item.create', {
      id: 'note:new',
      title: 'New',
      facets: { body: { folder: 'folder:notes-inbox' } },
    });
    expect(out.result.changes.map((c) => `${c.kind}:${c.id}`)).toEqual(['rec:note:new', 'body:note:new']);
  });

  it('wraps a plain failure as an invalid OpError and refuses a second definition', () => {
    expect(() =>
      execOp(
        state,
        { opId: 'x', op: 'test.throws', args: {}, at: AT, actor: OWNER },
        { now: AT, actor: OWNER },
      ),
    ).toThrow(OpError);
    expect(() => defineOp({ name: 'delete', label: 'Again', exec: () => undefined })).toThrow(
      'op delete defined twice',
    );
  });

  it.each([
    [{ who: 'vantel' }, 'vantel@mac'],
    [{ who: 'vantel', device: 'cli' }, 'vantel/cli'],
    [{ who: 'vantel', device: 'laptop' }, 'vantel@laptop'],
    [{ who: 'import', device: 'x' }, 'import'],
  ])('labels actor %j as %s', (actor, label) => expect(actorLabel(actor)).toBe(label));

  it('applies the net changes of a failed-then-retried call only once', () => {
    const first = runChecked(state, 'body.set', { id: 'note:b', body: 'x'.repeat(1_048_577) });
    expect(first.ok).toBe(false);
    const second = ok(state, 'body.set', { id: 'note:b', body: 'short' });
    expect(applyChanges(state, second.result.changes).bodies.get('note:b')).toBe('short');
  });
});
