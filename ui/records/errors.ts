// The one error type of operations: a sentence fit to show as it stands.

export type OpErrorCode = 'invalid' | 'not-found' | 'forbidden' | 'conflict' | 'locked';

export class OpError extends Error {
  override readonly name = 'OpError';
  readonly code: OpErrorCode;
  readonly field?: string;
  readonly hint?: string;

  constructor(code: OpErrorCode, message: string, options: { field?: string; hint?: string } = {}) {
    super(message);
    this.code = code;
    if (options.field !== undefined) this.field = options.field;
    if (options.hint !== undefined) this.hint = options.hint;
  }
}

export function isOpError(value: unknown): value is OpError {
  return value instanceof OpError;
}

/** Any failure as an OpError: an OpError as is, anything else `invalid` with its message. */
export function toOpError(error: unknown, fallback = 'Could not save'): OpError {
  if (error instanceof OpError) return error;
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return new OpError('invalid', message || fallback);
}

export function invalid(message: string, field?: string): OpError {
  return new OpError('invalid', message, field === undefined ? {} : { field });
}
