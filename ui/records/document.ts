// The check every vault document passes after decryption and before every save.
// The first violation wins; its message is shown as it stands.

import { checkAttachments, MAX_ATTACHMENTS } from './attachments';
import { parseDetailsText, type EditionKind } from './book-details';
import { checkBookmarks } from './bookmarks';
import type { VaultDocument } from './document-types';
import { invalid } from './errors';
import { REFERENCE_RE } from './ids';
import { checkProperties, DETAILS_PROPERTY_ID, parseSeries, SERIES_PROPERTY_ID } from './properties';
import { checkReadingMap } from './reading';
import { recordViolation } from './record-rules';

export const MAX_RECORDS = 20_000;
export const MAX_BODY_CHARS = 500_000;
export const MAX_ACTIVITY = 5000;

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

const NOTEBOOK_LISTS: ReadonlyArray<readonly [string, number]> = [
  ['attachments', MAX_ATTACHMENTS],
  ['history', 400],
  ['templates', 100],
  ['views', 100],
];

function reservedProperty(list: unknown, id: string): Obj | undefined {
  if (!Array.isArray(list)) return undefined;
  return list.find((p): p is Obj => isObj(p) && p.id === id);
}

function checkRecord(rec: unknown, seen: Set<string>, edition: EditionKind): void {
  if (!isObj(rec) || typeof rec.id !== 'string' || seen.has(rec.id) || typeof rec.type !== 'string') {
    throw invalid('Invalid record');
  }
  if (typeof rec.slug !== 'string') throw invalid('Invalid record');
  seen.add(rec.id);
  if (rec.type === 'folder' && rec.kavraOrder !== undefined) {
    const order = rec.kavraOrder;
    const ok =
      Array.isArray(order) &&
      order.length <= 20_000 &&
      order.every((x) => typeof x === 'string' && REFERENCE_RE.test(x)) &&
      new Set(order).size === order.length;
    if (!ok) throw invalid('Invalid folder order');
  }
  const body = isObj(rec.body) ? rec.body : undefined;
  if (rec.type === 'item' && body) {
    const series = reservedProperty(body.properties, SERIES_PROPERTY_ID);
    if (series) parseSeries(series.type === 'text' ? series.value : undefined);
  }
  if (body && body.properties !== undefined) {
    checkProperties(body.properties);
    const details = reservedProperty(body.properties, DETAILS_PROPERTY_ID);
    if (details) parseDetailsText(details.value, edition);
  }
  const violation = recordViolation(rec);
  if (violation) throw invalid(`Invalid record: ${violation}`);
}

function checkNotebook(notebook: unknown): void {
  if (!isObj(notebook)) throw invalid('Invalid notebook resources');
  for (const [key, max] of NOTEBOOK_LISTS) {
    const list = notebook[key];
    if (!Array.isArray(list) || list.length > max) throw invalid('Invalid notebook resources');
  }
  if (notebook.bookmarks !== undefined) checkBookmarks(notebook.bookmarks);
  if (notebook.reading !== undefined) checkReadingMap(notebook.reading);
  checkAttachments(notebook.attachments as unknown[]);
}

/** Returns the document unchanged, or throws the first violation as an OpError. */
export function checkDocument<T>(document: T, edition: EditionKind = 'read'): T & VaultDocument {
  const doc = document as unknown;
  const ok =
    isObj(doc) &&
    doc.version === 2 &&
    Array.isArray(doc.recs) &&
    doc.recs.length <= MAX_RECORDS &&
    Array.isArray(doc.bodies) &&
    Array.isArray(doc.activity) &&
    isObj(doc.meta) &&
    doc.meta.schemaVersion === 4 &&
    isObj(doc.prefs);
  if (!ok) throw invalid('Invalid QX vault');
  const seen = new Set<string>();
  for (const rec of doc.recs as unknown[]) checkRecord(rec, seen, edition);
  for (const pair of doc.bodies as unknown[]) {
    const valid =
      Array.isArray(pair) &&
      pair.length === 2 &&
      typeof pair[0] === 'string' &&
      seen.has(pair[0]) &&
      typeof pair[1] === 'string' &&
      pair[1].length <= MAX_BODY_CHARS;
    if (!valid) throw invalid('Invalid body');
  }
  if (doc.notebook !== undefined) checkNotebook(doc.notebook);
  return document as T & VaultDocument;
}
