import { describe, expect, it } from 'vitest';
import { MSG } from '../messages';
import { describePdfFailure, describePdfReadingFailure, PdfTimeoutError } from './pdf-errors';

function named(name: string, message: string): Error {
  return Object.assign(new Error(message), { name });
}

describe('PDF import failures', () => {
  it.each([
    [new PdfTimeoutError(), MSG.pdfTimeout],
    [named('PasswordException', 'No password given'), MSG.pdfPassword],
    [named('InvalidPDFException', 'Invalid Root reference.'), MSG.pdfDamaged],
    [named('InvalidPDFException', 'The PDF file is empty, i.e. its size is zero bytes.'), MSG.pdfDamaged],
    [named('UnknownErrorException', 'Bad FCHECK in flate stream: 120, 253'), MSG.pdfDamaged],
    [named('FormatError', 'Invalid XRef stream header'), MSG.pdfDamaged],
    [named('XRefEntryException', 'Bad (uncompressed) XRef entry: 7R'), MSG.pdfDamaged],
    [new TypeError("undefined is not a function (near '...e of t...')"), MSG.pdfDamaged],
    [new Error('Invalid PDF structure.'), MSG.pdfDamaged],
    [new Error('Out of memory while decoding'), 'Out of memory while decoding'],
    [{}, MSG.couldNotImport],
  ])('%o', (error, shown) => {
    expect(describePdfFailure(error)).toBe(shown);
  });
});

describe('PDF reading failures', () => {
  it.each([
    [named('PasswordException', 'No password given'), MSG.pdfPassword],
    [named('UnknownErrorException', 'Page dictionary kid reference points to wrong type'), MSG.pdfDamaged],
    [new Error('Invalid page request.'), MSG.pdfDamaged],
    [new TypeError("undefined is not a function (near '...e of t...')"), MSG.pdfDamaged],
    ['a string', MSG.pdfDamaged],
  ])('%o', (error, shown) => {
    expect(describePdfReadingFailure(error)).toBe(shown);
  });
});
