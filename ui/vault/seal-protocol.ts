// Messages between the window and the sealing worker. Every large value
// crosses in its own message or in pieces, so that no single task of the
// window copies more than about a megabyte: an attachment entry crosses once
// (afterwards only its number is sent), and envelope texts travel in slices.
// The previous envelope text is not sent at all when it is the one the
// worker itself wrote last.

import { OpError, type OpErrorCode } from '../records/base';
import type { StoredComparison } from './restore-job';
import { VaultStorageError, type DeviceAccess } from './storage';

/** Characters per slice of an envelope text in transit. */
export const TEXT_SLICE = 1024 * 1024;

export type AttachmentSlot = { ref: number } | { value: unknown };

export type ToWorker =
  | { type: 'entry'; ref: number; entry: Record<string, unknown> }
  /** A slice of a text for the save numbered `id`; slices of any other save are dropped. */
  | { type: 'text'; id: number; slot: 'expected' | 'legacy'; part: string }
  | {
      type: 'save';
      id: number;
      kind: string;
      /** The window's vault database, which the worker opens too. */
      database: string;
      /** The document with an empty `notebook.attachments`; the list travels in `attachments`. */
      document: Record<string, unknown>;
      attachments: AttachmentSlot[] | null;
      key: CryptoKey;
      salt: string;
      /** `last`: the text the worker wrote last; `sent`: the slices sent before; or null. */
      expected: 'last' | 'sent' | null;
      legacy: boolean;
      setsDeviceAccess: boolean;
      deviceAccess: DeviceAccess | null;
      session: string | null;
    }
  /** Another window may have written: read the stored vault and, when it changed, open it. */
  | {
      type: 'load';
      id: number;
      kind: string;
      database: string;
      key: CryptoKey;
      /** The text the window knows: `last` the worker's own, `sent` the slices sent before, or none. */
      known: 'last' | 'sent' | null;
      session: string | null;
    }
  /** A restore's backup file: read and proven here, and kept for its write. */
  | { type: 'restore-open'; id: number; kind: string; file: Blob; passphrase: string }
  /** The stored vault compared with the text the window knows (as for `load`). */
  | { type: 'restore-compare'; id: number; database: string; known: 'last' | 'sent' | null }
  /** The restore's one compare-and-swap; the stored text comes back in slices. */
  | { type: 'restore-write'; id: number; database: string }
  /** The proven text in slices, for a restore write that runs on the window's thread. */
  | { type: 'restore-text'; id: number }
  /** A file of a text the worker holds (`last`) or was sent (`sent`). */
  | { type: 'file'; id: number; known: 'last' | 'sent'; mime: string }
  /** A file of that text's vault opened with `key` and sealed again under `next`. */
  | {
      type: 'reseal';
      id: number;
      kind: string;
      known: 'last' | 'sent';
      key: CryptoKey;
      next: DeviceAccess;
      mime: string;
    };

export type FromWorker =
  | { type: 'text'; id: number; part: string }
  /** An attachment entry of a loaded document, numbered by the worker (below zero), which keeps it. */
  | { type: 'entry'; id: number; ref: number; entry: Record<string, unknown> }
  | { type: 'loaded'; id: number; same: true }
  | {
      type: 'loaded';
      id: number;
      same: false;
      /** The document with an empty `notebook.attachments`; the list is `attachments`. */
      document: Record<string, unknown>;
      attachments: AttachmentSlot[] | null;
      legacy: boolean;
    }
  | { type: 'proved'; id: number; salt: string; key: CryptoKey }
  | { type: 'compared'; id: number; result: StoredComparison }
  | { type: 'file'; id: number; file: Blob }
  | { type: 'done'; id: number; ok: true }
  | { type: 'done'; id: number; ok: false; error: WireError; missingRef: boolean };

/** A failure as it crosses: enough to rebuild the error the caller would have seen on its own thread. */
export interface WireError {
  name: string;
  message: string;
  conflict?: boolean;
  code?: OpErrorCode;
  field?: string;
  hint?: string;
}

export function toWire(error: unknown): WireError {
  if (error instanceof OpError) {
    return {
      name: error.name,
      message: error.message,
      code: error.code,
      ...(error.field !== undefined ? { field: error.field } : {}),
      ...(error.hint !== undefined ? { hint: error.hint } : {}),
    };
  }
  if (error instanceof VaultStorageError)
    return { name: error.name, message: error.message, conflict: error.conflict };
  if (error instanceof Error) return { name: error.name, message: error.message };
  return { name: 'Error', message: String(error) };
}

export function fromWire(wire: WireError): Error {
  if (wire.name === 'OpError' && wire.code) {
    return new OpError(wire.code, wire.message, {
      ...(wire.field !== undefined ? { field: wire.field } : {}),
      ...(wire.hint !== undefined ? { hint: wire.hint } : {}),
    });
  }
  if (wire.name === 'VaultStorageError') return new VaultStorageError(wire.message, wire.conflict === true);
  const error = new Error(wire.message);
  error.name = wire.name;
  return error;
}

export function slices(text: string): string[] {
  const parts: string[] = [];
  for (let at = 0; at < text.length; at += TEXT_SLICE) parts.push(text.slice(at, at + TEXT_SLICE));
  return parts.length ? parts : [''];
}

/**
 * Joins slices without copying them: engines keep `+` of long strings as a
 * rope and only flatten it when it is read, which a save never does.
 */
export function joinSlices(parts: readonly string[]): string {
  let text = '';
  for (const part of parts) text += part;
  return text;
}
