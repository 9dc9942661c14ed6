// Turns what the PDF library rejects with into the sentence import shows. The
// library names its errors; a structural fault it detects (a missing root, a
// broken cross-reference table, "Invalid Root reference.") must never surface
// in its own words.
import { MSG, mapImportMessage, errorMessage } from '../messages';

/** Error names the library gives to faults in the file's own structure. */
const STRUCTURAL = new Set([
  'InvalidPDFException',
  'FormatError',
  'XRefParseException',
  'UnknownErrorException',
]);

export class PdfTimeoutError extends Error {
  constructor() {
    super(MSG.pdfTimeout);
    this.name = 'PdfTimeoutError';
  }
}

export function describePdfFailure(error: unknown): string {
  if (error instanceof PdfTimeoutError) return MSG.pdfTimeout;
  const name = error && typeof error === 'object' && 'name' in error ? String(error.name) : '';
  if (name === 'PasswordException') return MSG.pdfPassword;
  if (STRUCTURAL.has(name)) return MSG.pdfDamaged;
  return mapImportMessage(errorMessage(error, MSG.couldNotImport));
}
