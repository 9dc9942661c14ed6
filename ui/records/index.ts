// The record layer's public surface; the rest of the interface imports only this module.

import './ops-core';
import './ops-books';
import './ops-notebook';

export type {
  Actor,
  Change,
  BodyChange,
  RecChange,
  Facet,
  NewRecord,
  NoteFacet,
  NoteProperty,
  Rec,
  VaultState,
} from './types';
export { PMap } from './pmap';
export {
  ID_ALPHABET,
  REFERENCE_RE,
  encodeId,
  idTail,
  isReference,
  kindOfId,
  newId,
  normalizeText,
  slugify,
} from './ids';
export { blobHash, sha1Hex } from './sha1';
export { applyChanges, deepEqual, makeState, memo } from './state';
export {
  bodyText,
  deletableReason,
  displayTitle,
  getRecord,
  hasFacet,
  itemTitle,
  itemsWithFacet,
  recordsOfType,
  resolveRef,
  uniqueSlug,
} from './lookups';
export {
  createTypeRegistry,
  kernelFeature,
  peopleFeature,
  registerFeature,
  registry,
  sealRegistry,
  typeDef,
  type Feature,
  type TypeDef,
  type TypeKind,
  type TypeRegistry,
} from './registry';
export {
  WORKSPACE_ZONE,
  clock,
  createClock,
  formatMoment,
  instantOf,
  parseMoment,
  stampAsInstant,
  wallTimeOf,
  type WorkspaceClock,
} from './clock';
export { OpError, isOpError, toOpError, type OpErrorCode } from './errors';
export {
  actorLabel,
  defineOp,
  execOp,
  itemViolation,
  opDef,
  runNested,
  type ActivityEntry,
  type OpCall,
  type OpDef,
  type OpEnv,
  type OpResult,
  type Transaction,
} from './engine';
export {
  createDispatcher,
  type Dispatch,
  type DispatchOptions,
  type DispatcherDeps,
  type OpBackend,
  type SubmitAnswer,
} from './dispatch';
export { MAX_PAGE_CHARS } from './ops-core';
export { INBOX_ID, MAX_BOOK_TEXT, checkNoteProperties } from './ops-books';
export { documentLookup, notebookChange, stateLookup } from './ops-notebook';
export { buildBatch, mergeCommit, needsCommit, type CommitBatch } from './commit';
export {
  DETAIL_LABELS,
  READING_STATUSES,
  defaultDetails,
  detailsOf,
  detailsText,
  normalizeDetails,
  type BookDetails,
  type EditionKind,
} from './book-details';
export {
  DETAILS_PROPERTY_ID,
  SERIES_PROPERTY_ID,
  SERIES_MESSAGE,
  checkProperties,
  findProperty,
  isCalendarDate,
  parseSeries,
  seriesOf,
  type BookSeries,
} from './properties';
export {
  ALLOWANCE_MESSAGE,
  ATTACHMENT_MESSAGE,
  MAX_ATTACHMENT_BYTES,
  MAX_ATTACHMENTS,
  MAX_FILE_BYTES,
  attachmentValid,
  base64DecodedLength,
  checkAttachments,
  storedFileName,
  type Attachment,
} from './attachments';
export {
  MAX_MARKS,
  MAX_READING_CHARS,
  DEFAULT_READING_OPTIONS,
  READING_FONTS,
  checkReadingMap,
  checkReadingState,
  defaultReadingState,
  type ReadingMark,
  type ReadingState,
} from './reading';
export {
  availability,
  checkBookmarks,
  equivalent,
  headingAnchors,
  type Bookmark,
  type BookmarkKind,
  type TargetLookup,
} from './bookmarks';
export { batchBookmarks, changeBookmarks, type BookmarkBatch, type BookmarkChange } from './bookmark-changes';
export { emptyNotebook, type DocMeta, type Notebook, type VaultDocument } from './document-types';
export { MAX_ACTIVITY, MAX_BODY_CHARS, MAX_RECORDS, checkDocument } from './document';
export { recordViolation } from './record-rules';
export { seedRecords } from './seed';
export {
  appendActivity,
  checkV1Document,
  cleanPrefs,
  convertV1Document,
  newDocument,
  normalizeNotesTree,
  openDocument,
} from './open';
