// Operations on notes and book records: properties, details, series and creation.

import { detailsOf, detailsProperty, detailsText, normalizeDetails, type BookDetails } from './book-details';
import { defineOp, runNested, type Transaction } from './engine';
import { OpError, invalid } from './errors';
import { hasFacet } from './lookups';
import {
  DETAILS_PROPERTY_ID,
  SERIES_PROPERTY_ID,
  checkProperties,
  findProperty,
  parseSeries,
} from './properties';
import type { NoteProperty, Rec } from './types';

export const INBOX_ID = 'folder:notes-inbox';
export const MAX_BOOK_TEXT = 400_000;

/** Checks a note's property list, including the reserved details and series values. */
export function checkNoteProperties(list: unknown): void {
  checkProperties(list);
  const series = findProperty(list, SERIES_PROPERTY_ID);
  if (series) parseSeries(series.type === 'text' ? series.value : undefined);
  const details = findProperty(list, DETAILS_PROPERTY_ID);
  if (details) detailsOf(list);
}

function noteOf(tx: Transaction, id: unknown, message: string): Rec {
  const rec = typeof id === 'string' ? tx.get(id) : undefined;
  if (!rec || !hasFacet(rec, 'body')) throw new OpError('not-found', message, { field: 'id' });
  return rec;
}

function setProperties(tx: Transaction, rec: Rec, properties: NoteProperty[]): void {
  checkNoteProperties(properties);
  tx.patch(rec.id, { body: { ...rec.body!, properties } });
}

export interface PropertySetArgs {
  id?: unknown;
  key?: unknown;
  base?: unknown;
  property?: unknown;
}

defineOp<PropertySetArgs>({
  name: 'notes.property.set',
  label: 'Edit note property',
  exec(tx, args) {
    const rec = noteOf(tx, args.id, 'Note not found');
    const key = String(args.key);
    const list = Array.isArray(rec.body?.properties) ? rec.body.properties : [];
    const current = list.find((p) => p.id === key) ?? null;
    if (JSON.stringify(current) !== JSON.stringify(args.base ?? null)) {
      throw new OpError('conflict', 'This property changed in another window. Your draft is still here.');
    }
    const next = args.property ?? null;
    if (next === null) {
      if (!current) return;
      setProperties(
        tx,
        rec,
        list.filter((p) => p.id !== key),
      );
      tx.log('updated', rec.id, 'Removed note property');
      return;
    }
    if (typeof next !== 'object' || (next as NoteProperty).id !== key)
      throw invalid('Invalid property', 'property');
    const property = next as NoteProperty;
    const replaced = current ? list.map((p) => (p.id === key ? property : p)) : [...list, property];
    setProperties(tx, rec, replaced);
    tx.log('updated', rec.id, `Updated property ${property.name}`);
  },
});

export interface DetailsArgs {
  id?: unknown;
  base?: unknown;
  details?: unknown;
}

defineOp<DetailsArgs>({
  name: 'product.record.details',
  label: 'Update details',
  exec(tx, args) {
    const rec = noteOf(tx, args.id, 'Record not found');
    const list = Array.isArray(rec.body?.properties) ? rec.body.properties : [];
    if ((args.base ?? null) !== detailsText(list)) {
      throw new OpError('conflict', 'These details changed in another window. Your draft is still here.');
    }
    const details = normalizeDetails(args.details);
    const properties = [...list.filter((p) => p.id !== DETAILS_PROPERTY_ID), detailsProperty(details)];
    setProperties(tx, rec, properties);
    // Saving a reading position rewrites the details each time; log only real edits.
    if (detailsText(list) !== detailsText(properties)) tx.log('updated', rec.id, 'Updated record details');
  },
});

export interface RecordCreateArgs {
  id?: unknown;
  title?: unknown;
  body?: unknown;
  details?: unknown;
}

defineOp<RecordCreateArgs>({
  name: 'product.record.create',
  label: 'Create record',
  exec(tx, args) {
    const details = normalizeDetails(args.details ?? {});
    const body = args.body ?? '';
    if (typeof body !== 'string' || body.length > MAX_BOOK_TEXT) {
      throw invalid('Text must be at most 400,000 characters', 'body');
    }
    const inbox = tx.get(INBOX_ID);
    if (!inbox || inbox.type !== 'folder' || inbox.tree !== 'notes')
      throw invalid('Choose a valid folder', 'folder');
    const title = typeof args.title === 'string' ? args.title.trim() : '';
    if (title.length < 1 || title.length > 200) throw invalid('Add a title of up to 200 characters', 'title');
    runNested(tx, {
      op: 'item.create',
      args: { id: args.id, title, facets: { body: { folder: INBOX_ID } }, body },
    });
    runNested(tx, { op: 'body.set', args: { id: args.id, body } });
    runNested(tx, { op: 'product.record.details', args: { id: args.id, base: null, details } });
  },
});

export interface MetadataEditArgs {
  id?: unknown;
  expectedDetails?: unknown;
  expectedSeries?: unknown;
  author?: unknown;
  series?: { name?: unknown; position?: unknown } | null;
}

defineOp<MetadataEditArgs>({
  name: 'read.metadata.edit',
  label: 'Edit book information',
  exec(tx, args) {
    const rec = typeof args.id === 'string' ? tx.get(args.id) : undefined;
    if (!rec || rec.archived || !hasFacet(rec, 'body')) throw invalid('Choose an active book', 'id');
    const list = Array.isArray(rec.body?.properties) ? rec.body.properties : [];
    const seriesProp = findProperty(list, SERIES_PROPERTY_ID);
    const seriesText = seriesProp ? String(seriesProp.value) : 'null';
    const currentDetails = detailsText(list);
    if ((args.expectedDetails ?? null) !== currentDetails || args.expectedSeries !== seriesText) {
      throw new OpError(
        'conflict',
        'Book information changed. Reopen the editor to review the latest values.',
      );
    }
    const details: BookDetails = { ...detailsOf(list), author: String(args.author ?? '') };
    runNested(tx, { op: 'product.record.details', args: { id: rec.id, base: currentDetails, details } });
    const name = String(args.series?.name ?? '').trim();
    const position = String(args.series?.position ?? '').trim();
    const value = JSON.stringify({ name, position });
    // A position without a name is refused rather than silently dropped.
    if (name === '' && position !== '') parseSeries(value);
    const property: NoteProperty | null =
      name === '' ? null : { id: SERIES_PROPERTY_ID, name: 'Book series', type: 'text', value };
    if (property) parseSeries(property.value);
    if (property === null && !seriesProp) return;
    runNested(tx, {
      op: 'notes.property.set',
      args: { id: rec.id, key: SERIES_PROPERTY_ID, base: seriesProp ?? null, property },
    });
  },
});
