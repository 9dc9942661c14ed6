// The part of the record layer a locked window needs: the vault document's
// rules, a new and an opened document, errors and the empty state. The
// operations load with the workspace (through this layer's index), so the
// window's first code stays small.

export { makeState } from './state';
export { OpError, type OpErrorCode } from './errors';
export { checkDocument } from './document';
export { noteCheckedAttachment } from './attachments';
export { checkV1Document, newDocument, openDocument } from './open';
export type { EditionKind } from './book-details';
export type { VaultDocument } from './document-types';
