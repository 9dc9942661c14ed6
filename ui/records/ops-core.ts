// The three general operations every feature builds on.

import { defineOp } from './engine';
import { OpError, invalid } from './errors';
import { idTail, slugify } from './ids';
import { deletableReason, displayTitle, hasFacet, itemTitle, uniqueSlug } from './lookups';
import { typeDef } from './registry';
import type { NewRecord } from './types';

export const MAX_PAGE_CHARS = 1_048_576;
const ITEM_ID_RE = /^(item|todo|event|note):[^\s]{1,200}$/;
const FACETS = ['task', 'time', 'body', 'links', 'reminders'] as const;

export interface ItemCreateArgs {
  id?: unknown;
  title?: unknown;
  facets?: unknown;
  body?: unknown;
}

defineOp<ItemCreateArgs>({
  name: 'item.create',
  label: 'Create',
  ids: ['id'],
  exec(tx, args) {
    const id = args.id;
    if (typeof id !== 'string' || !ITEM_ID_RE.test(id)) throw invalid('Bad id', 'id');
    const title = String(args.title ?? '')
      .replace(/\s+/g, ' ')
      .trim();
    if (!title) throw invalid("Name can't be empty", 'title');
    const given =
      typeof args.facets === 'object' && args.facets !== null ? (args.facets as Record<string, unknown>) : {};
    const facets: Record<string, unknown> = {};
    for (const key of FACETS) if (given[key] !== undefined) facets[key] = given[key];
    const withBody = facets.body !== undefined;
    const slug = withBody ? uniqueSlug(tx.state, 'item', slugify(title), id) : idTail(id);
    tx.create({ id, type: 'item', slug, title, ...facets } as NewRecord);
    if (withBody) tx.setBody(id, typeof args.body === 'string' ? args.body : `# ${title}\n\n`);
    tx.log('created', id, `Created ${title}`);
  },
});

defineOp<{ id?: unknown }>({
  name: 'delete',
  label: 'Delete',
  exec(tx, args) {
    const rec = tx.must(String(args.id));
    if (rec.type === 'folder') throw invalid('Use folder.delete for folders', 'id');
    const refusal = deletableReason(rec, tx.state);
    if (refusal) throw new OpError('forbidden', refusal, { field: 'id' });
    const title = displayTitle(rec, tx.state, tx.today);
    tx.remove(rec.id);
    tx.log('deleted', rec.id, `Deleted ${title}`);
  },
});

export interface BodySetArgs {
  id?: unknown;
  body?: unknown;
  base?: unknown;
}

defineOp<BodySetArgs>({
  name: 'body.set',
  label: 'Edit',
  exec(tx, args) {
    const rec = tx.must(String(args.id));
    if (typeDef(rec.type)?.kind !== 'page' && !hasFacet(rec, 'body'))
      throw invalid('Only pages have a body', 'id');
    const text = args.body === undefined || args.body === null ? '' : String(args.body);
    if (text.length > MAX_PAGE_CHARS) throw invalid('A page is limited to 1 MB', 'body');
    if (text === (tx.body(rec.id) ?? '')) return;
    tx.setBody(rec.id, text);
    tx.patch(rec.id, {});
    const name = rec.type === 'item' ? itemTitle(rec) : (rec.title ?? rec.slug);
    tx.log('edited', rec.id, `Edited ${name}`);
  },
});
