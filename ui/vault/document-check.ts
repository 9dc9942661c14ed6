// The vault document's own rules belong to the record layer; the cipher only
// insists that nothing unchecked is sealed and nothing unchecked is opened.
import { checkDocument, checkV1Document, type EditionKind } from '../records/base';

const EDITIONS: readonly string[] = ['read'] satisfies readonly EditionKind[];

function edition(kind: string): EditionKind {
  if (!EDITIONS.includes(kind)) throw new Error('Unsupported backup for this app');
  return kind as EditionKind;
}

/** Throws the first violation of a document about to be sealed. */
export function checkSealable(document: unknown, kind: string): void {
  checkDocument(document, edition(kind));
}

/** Throws the first violation of a decrypted document: version 2, or else the legacy rules. */
export function checkOpened(document: unknown, kind: string): void {
  const version =
    typeof document === 'object' && document !== null
      ? (document as { version?: unknown }).version
      : undefined;
  if (version === 2) checkDocument(document, edition(kind));
  else checkV1Document(document);
}
