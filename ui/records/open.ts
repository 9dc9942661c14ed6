// Making, opening and converting vault documents, and growing the activity log.

import type { EditionKind } from './book-details';
import { formatMoment, parseMoment, wallTimeOf } from './clock';
import { checkDocument, MAX_ACTIVITY } from './document';
import type { VaultDocument } from './document-types';
import type { ActivityEntry } from './engine';
import { invalid } from './errors';
import { slugify } from './ids';
import { DAY_RE } from './record-rules';
import { seedMeta, seedRecords } from './seed';
import type { Rec } from './types';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Makes the notes inbox the single root of the notes tree. */
export function normalizeNotesTree<T extends { recs: Rec[] }>(document: T): T {
  const inbox = document.recs.find((r) => r.type === 'folder' && r.tree === 'notes' && r.role === 'inbox');
  if (!inbox) return document;
  const settled = document.recs.every(
    (r) =>
      r.type !== 'folder' || r.tree !== 'notes' || r === inbox || (r.parent != null && r.role !== 'daily'),
  );
  if (inbox.title === 'Vault' && settled) return document;
  const recs = document.recs.map((r) => {
    if (r.type !== 'folder' || r.tree !== 'notes') return r;
    if (r === inbox) return { ...r, title: 'Vault' };
    const next: Rec = { ...r };
    if (next.parent == null) next.parent = inbox.id;
    if (next.role === 'daily') {
      delete next.role;
      next.locked = false;
    }
    return next;
  });
  return { ...document, recs };
}

/** Drops the preferences that must be well-formed to be kept; nothing else is touched. */
export function cleanPrefs(prefs: Obj): Obj {
  const out = { ...prefs };
  const recent = out.recent;
  if (
    'recent' in out &&
    !(Array.isArray(recent) && recent.length <= 100 && recent.every((x) => typeof x === 'string'))
  ) {
    delete out.recent;
  }
  const usage = out.usage;
  if (
    'usage' in out &&
    !(isObj(usage) && Object.values(usage).every((x) => typeof x === 'number' && Number.isFinite(x)))
  ) {
    delete out.usage;
  }
  return out;
}

/** The document of a new vault. */
export function newDocument(): VaultDocument {
  return normalizeNotesTree({
    version: 2,
    recs: seedRecords(),
    bodies: [],
    activity: [],
    meta: seedMeta(),
    prefs: {},
  });
}

const V1_STRINGS: ReadonlyArray<readonly [string, number]> = [
  ['title', 1000],
  ['body', 500_000],
  ['date', 1000],
  ['end', 1000],
  ['folder', 1000],
  ['updated', 1000],
];

/** Checks a version 1 document; throws the first violation. */
export function checkV1Document(document: unknown): Array<Obj> {
  if (
    !isObj(document) ||
    document.version !== 1 ||
    !Array.isArray(document.items) ||
    document.items.length > 10_000
  ) {
    throw invalid('Invalid vault');
  }
  const ids = new Set<string>();
  for (const item of document.items as unknown[]) {
    if (!isObj(item) || typeof item.id !== 'string' || item.id === '' || ids.has(item.id))
      throw invalid('Invalid item');
    ids.add(item.id);
    if (typeof item.done !== 'boolean') throw invalid('Invalid item');
    for (const [key, max] of V1_STRINGS) {
      const value = item[key];
      if (typeof value !== 'string' || value.length > max) throw invalid('Invalid field');
    }
    if ((item.title as string).trim() === '' || !Number.isFinite(Date.parse(item.updated as string))) {
      throw invalid('Invalid item');
    }
  }
  return document.items as Obj[];
}

/**
 * Converts a version 1 document. Each item becomes a note in the inbox with its
 * text as body, so converted items are valid items that later operations accept.
 */
export function convertV1Document(document: unknown, edition: EditionKind = 'read'): VaultDocument {
  const items = checkV1Document(document);
  const recs = seedRecords(true);
  const bodies: Array<[string, string]> = [];
  for (const item of items) {
    const legacy = item.id as string;
    const title = item.title as string;
    // Stored times are workspace wall-clock times, whatever zone this device is in.
    const stamp = formatMoment(wallTimeOf(Date.parse(item.updated as string)));
    const id = `item:${legacy}`;
    const date = item.date as string;
    const body: Rec['body'] = { folder: 'folder:notes-inbox' };
    if (DAY_RE.test(date) && Number.isFinite(parseMoment(date))) body.date = date;
    recs.push({
      id,
      type: 'item',
      slug: `${slugify(title)}-${legacy}`,
      title,
      aliases: [],
      archived: null,
      created: stamp,
      updated: stamp,
      createdBy: 'manual',
      updatedBy: 'manual',
      body,
    });
    if (item.body) bodies.push([id, item.body as string]);
  }
  const converted: VaultDocument = { version: 2, recs, bodies, activity: [], meta: seedMeta(), prefs: {} };
  return normalizeNotesTree(checkDocument(converted, edition));
}

/** From a decrypted document to a version 2 document ready for use. */
export function openDocument(document: unknown, edition: EditionKind = 'read'): VaultDocument {
  if (isObj(document) && document.version === 2) {
    const checked = checkDocument(document, edition);
    return normalizeNotesTree({ ...checked, prefs: cleanPrefs(checked.prefs) });
  }
  return convertV1Document(document, edition);
}

/** The activity log after a commit: repeated edits within five minutes fold into one entry. */
export function appendActivity(
  log: readonly ActivityEntry[],
  entries: readonly ActivityEntry[],
): ActivityEntry[] {
  const out = [...log];
  for (const entry of entries) {
    const last = out[out.length - 1];
    const gap = last ? parseMoment(entry.at) - parseMoment(last.at) : NaN;
    const folds =
      last !== undefined &&
      last.verb === 'edited' &&
      entry.verb === 'edited' &&
      last.subject === entry.subject &&
      last.actor === entry.actor &&
      last.text === entry.text &&
      gap >= 0 &&
      gap < 300_000;
    if (folds) out[out.length - 1] = entry;
    else out.push(entry);
  }
  return out.length > MAX_ACTIVITY ? out.slice(out.length - MAX_ACTIVITY) : out;
}
