// Operations that change the notebook (stored files, reading states, bookmarks).
// Their `exec` checks and changes records; the notebook change itself is the pure
// function `notebookChange`, which the backend applies at commit time.

import {
  ALLOWANCE_MESSAGE,
  ATTACHMENT_MESSAGE,
  MAX_ATTACHMENT_BYTES,
  MAX_ATTACHMENTS,
  attachmentValid,
} from './attachments';
import { detailsOf, detailsText } from './book-details';
import { batchBookmarks, changeBookmarks, type BookmarkChange } from './bookmark-changes';
import type { TargetLookup } from './bookmarks';
import { emptyNotebook, type Notebook, type VaultDocument } from './document-types';
import { defineOp, runNested, type Transaction } from './engine';
import { OpError, invalid } from './errors';
import { hasFacet } from './lookups';
import { checkReadingState, type ReadingState } from './reading';
import type { Rec, VaultState } from './types';

const BOOK_NOT_FOUND = 'Book not found';

function bookOf(tx: Transaction, id: unknown): Rec {
  const rec = typeof id === 'string' ? tx.get(id) : undefined;
  if (!rec || !hasFacet(rec, 'body')) throw new OpError('not-found', BOOK_NOT_FOUND, { field: 'id' });
  return rec;
}

defineOp<{ id?: unknown; title?: unknown; body?: unknown; details?: unknown; asset?: unknown }>({
  name: 'kavra.book.import',
  label: 'Import book',
  exec(tx, args) {
    // The file is checked here as well, so a bad file fails before the record is built.
    if (!attachmentValid(args.asset)) throw invalid(ATTACHMENT_MESSAGE, 'asset');
    if (args.asset.note !== args.id) throw invalid('Book file must belong to its library record', 'asset');
    const { id, title, body, details } = args;
    runNested(tx, { op: 'product.record.create', args: { id, title, body, details } });
  },
});

defineOp<{ id?: unknown }>({
  name: 'kavra.book.remove',
  label: 'Remove book',
  exec(tx, args) {
    const rec = bookOf(tx, args.id);
    runNested(tx, { op: 'delete', args: { id: rec.id } });
  },
});

defineOp<{ id?: unknown; state?: unknown; base?: unknown }>({
  name: 'kavra.reader.update',
  label: 'Save reading position',
  exec(tx, args) {
    checkReadingState(args.state);
    const rec = bookOf(tx, args.id);
    const list = rec.body?.properties ?? [];
    const { section, total, offset } = args.state;
    const finished = section === total && offset >= 0.98;
    const details = {
      ...detailsOf(list),
      page: String(section),
      pages: String(total),
      status: finished ? 'Finished' : 'Reading',
    };
    runNested(tx, { op: 'product.record.details', args: { id: rec.id, base: detailsText(list), details } });
  },
});

function checkBookmarkArgs(args: Record<string, unknown>): void {
  if (args.op !== 'put' && args.op !== 'remove' && args.op !== 'move') throw invalid('Invalid bookmark');
}

defineOp<Record<string, unknown>>({
  name: 'kavra.bookmark.change',
  label: 'Update notebook',
  exec: (_tx, args) => checkBookmarkArgs(args),
});

defineOp<Record<string, unknown>>({
  name: 'kavra.bookmark.batch',
  label: 'Update notebook',
  exec(_tx, args) {
    if (args.action !== 'remove' && args.action !== 'move')
      throw invalid('Select between 1 and 500 bookmarks', 'action');
  },
});

/** Record and body lookups over a document, built on first use. */
export function documentLookup(document: Pick<VaultDocument, 'recs' | 'bodies'>): TargetLookup {
  let recs: Map<string, Rec> | undefined;
  let bodies: Map<string, string> | undefined;
  return {
    record(id) {
      recs ??= new Map(document.recs.map((r) => [r.id, r]));
      return recs.get(id);
    },
    body(id) {
      bodies ??= new Map(document.bodies);
      return bodies.get(id) ?? '';
    },
  };
}

/** Record and body lookups over a state: what a backend holding the state passes. */
export function stateLookup(state: VaultState): TargetLookup {
  return { record: (id) => state.recs.get(id), body: (id) => state.bodies.get(id) ?? '' };
}

function isBook(lookup: TargetLookup, id: unknown): boolean {
  const rec = typeof id === 'string' ? lookup.record(id) : undefined;
  return !!rec && rec.type === 'item' && rec.body !== undefined;
}

function importBook(nb: Notebook, args: Record<string, unknown>, lookup: TargetLookup): Notebook {
  const asset = args.asset;
  if (!attachmentValid(asset)) throw invalid(ATTACHMENT_MESSAGE, 'asset');
  if (asset.note !== args.id || !isBook(lookup, asset.note)) {
    throw invalid('Book file must belong to its library record', 'asset');
  }
  if (nb.attachments.some((a) => a.id === asset.id))
    throw new OpError('conflict', 'This book is already in your library');
  const attachments = [...nb.attachments, { ...asset }];
  if (attachments.length > MAX_ATTACHMENTS) throw invalid('Invalid notebook resources', 'asset');
  const total = attachments.reduce((sum, a) => sum + a.size, 0);
  if (total > MAX_ATTACHMENT_BYTES) throw invalid(ALLOWANCE_MESSAGE, 'asset');
  return { ...nb, attachments };
}

function removeBook(nb: Notebook, id: unknown): Notebook {
  const next: Notebook = {
    ...nb,
    attachments: nb.attachments.filter((a) => a.note !== id),
    history: nb.history.filter((h) => h?.note !== id),
  };
  if (nb.bookmarks) next.bookmarks = nb.bookmarks.filter((b) => b.target !== id);
  if (nb.reading && typeof id === 'string' && Object.hasOwn(nb.reading, id)) {
    const { [id]: _gone, ...rest } = nb.reading;
    next.reading = rest;
  }
  return next;
}

function updateReading(nb: Notebook, args: Record<string, unknown>, lookup: TargetLookup): Notebook {
  const { id, state } = args;
  checkReadingState(state);
  if (typeof id !== 'string' || !isBook(lookup, id))
    throw new OpError('not-found', BOOK_NOT_FOUND, { field: 'id' });
  const stored = nb.reading && Object.hasOwn(nb.reading, id) ? nb.reading[id] : undefined;
  const storedText = stored === undefined ? null : JSON.stringify(stored);
  const base = args.base === undefined || (args.base === 'null' && stored === undefined) ? null : args.base;
  if (storedText !== base) {
    throw new OpError(
      'conflict',
      'Your reading position changed in another window. Use the saved position or keep this draft open.',
    );
  }
  const copy = JSON.parse(JSON.stringify(state)) as ReadingState;
  return { ...nb, reading: { ...nb.reading, [id]: copy } };
}

/**
 * The notebook an operation leaves behind, computed from the document the backend
 * names (the merged one for a book import, the held one otherwise). Operations
 * outside the `kavra.` names have no notebook change and get null. Throws the
 * refusal as an OpError.
 */
export function notebookChange(
  call: { op: string; args: Record<string, unknown> },
  document: Pick<VaultDocument, 'recs' | 'bodies' | 'notebook'>,
  lookup: TargetLookup = documentLookup(document),
): Notebook | null {
  const nb = document.notebook ?? emptyNotebook();
  const args = call.args ?? {};
  switch (call.op) {
    case 'kavra.book.import':
      return importBook(nb, args, lookup);
    case 'kavra.book.remove':
      return removeBook(nb, args.id);
    case 'kavra.reader.update':
      return updateReading(nb, args, lookup);
    case 'kavra.bookmark.change':
      return {
        ...nb,
        bookmarks: changeBookmarks(nb.bookmarks ?? [], args as unknown as BookmarkChange, lookup),
      };
    case 'kavra.bookmark.batch':
      return {
        ...nb,
        bookmarks: batchBookmarks(nb.bookmarks ?? [], args as { ids: unknown; action: unknown }),
      };
    default:
      return call.op.startsWith('kavra.') ? nb : null;
  }
}
