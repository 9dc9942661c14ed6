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
  'XRefEntryException',
  'MissingPDFException',
  'UnknownErrorException',
]);

/**
 * Faults of the engine surfacing through the library (a missing built-in
 * gives "undefined is not a function"): never shown in the engine's words.
 */
const ENGINE = new Set(['TypeError', 'ReferenceError', 'RangeError', 'SyntaxError']);

function nameOf(error: unknown): string {
  return error && typeof error === 'object' && 'name' in error ? String(error.name) : '';
}

export class PdfTimeoutError extends Error {
  constructor() {
    super(MSG.pdfTimeout);
    this.name = 'PdfTimeoutError';
  }
}

export function describePdfFailure(error: unknown): string {
  if (error instanceof PdfTimeoutError) return MSG.pdfTimeout;
  const name = nameOf(error);
  if (name === 'PasswordException') return MSG.pdfPassword;
  if (STRUCTURAL.has(name) || ENGINE.has(name)) return MSG.pdfDamaged;
  return mapImportMessage(errorMessage(error, MSG.couldNotImport));
}

/**
 * The sentence a reader shows for whatever the library fails with while a
 * stored PDF is opened, counted, drawn or its text read: the password or
 * damaged-PDF sentence, never the library's or the engine's own words. The
 * file imported once, so any other failure is the file's.
 */
export function describePdfReadingFailure(error: unknown): string {
  if (error instanceof PdfTimeoutError) return MSG.pdfTimeout;
  if (nameOf(error) === 'PasswordException') return MSG.pdfPassword;
  return MSG.pdfDamaged;
}
