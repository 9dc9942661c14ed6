// Messages between the window and the sealing worker. Attachment entries
// cross the boundary once: afterwards the window sends only their number and
// the worker splices in the entry (and its encoded bytes) it already holds.
// The previous envelope text, tens of megabytes, is not sent back either when
// it is the one the worker itself wrote last.

import type { DeviceAccess } from './storage';

export type AttachmentSlot = { ref: number; entry?: Record<string, unknown> } | { value: unknown };

export interface SealRequest {
  id: number;
  kind: string;
  /** The document with an empty `notebook.attachments`; the list travels in `attachments`. */
  document: Record<string, unknown>;
  attachments: AttachmentSlot[] | null;
  key: CryptoKey;
  salt: string;
  expected: string | null | { last: true };
  legacyCopy: string | null;
  setsDeviceAccess: boolean;
  deviceAccess: DeviceAccess | null;
}

export type SealReply =
  | { id: number; ok: true; text: string }
  | { id: number; ok: false; message: string; name: string; conflict: boolean; missingRef: boolean };

export const MISSING_REF = 'The save worker lost a stored attachment; it is sent again.';
