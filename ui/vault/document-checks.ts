// The vault document's own rules belong to the record layer; the cipher only
// insists that nothing unchecked is sealed and nothing unchecked is opened.

export interface VaultDocumentChecks {
  /** Throws the first violation of a version-2 document for the edition kind. */
  checkDocument(document: unknown, kind: string): void;
  /** Throws the first violation of a legacy version-1 document. */
  checkLegacyDocument(document: unknown): void;
}

/** Runs the check that fits a decrypted document: version 2 or legacy. */
export function checkOpenedDocument(checks: VaultDocumentChecks, document: unknown, kind: string): void {
  const version =
    typeof document === 'object' && document !== null
      ? (document as { version?: unknown }).version
      : undefined;
  if (version === 2) checks.checkDocument(document, kind);
  else checks.checkLegacyDocument(document);
}
