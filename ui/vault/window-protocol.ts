// The messages windows exchange when they share one unlocked vault: the
// one-time handshake that hands a new window the key, and the messages of a
// window session. Broadcast channels carry whatever any page of the origin
// posts, so nothing is acted on before it has been checked here.
import { APP } from '../kit/app';

const WINDOW_ID = /^[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}$/;

/** A session id, client id or window token: a random UUID in lower case. */
export function isWindowId(value: unknown): value is string {
  return typeof value === 'string' && WINDOW_ID.test(value);
}

export const handshakeChannel = (token: string) => `kavra-${APP.kind}-window-${token}`;
export const sessionChannel = (id: string) => `kavra-${APP.kind}-session-${id}`;

/** What the opening window hands the new one. */
export interface Bootstrap {
  cohort: string;
  key: CryptoKey;
  salt: string;
  /** What the new window opens first (a book's record id). */
  note: string | null;
  /** Client ids of the session's windows, the opener's first. */
  members: string[];
}

export type HandshakeMessage =
  | { type: 'hello' }
  | { type: 'welcome'; bootstrap: Bootstrap }
  | { type: 'error'; error: string }
  | { type: 'ready'; client: string };

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** An unlocked vault key as the session holds it: AES-GCM, never extractable. */
export function isVaultKey(value: unknown): value is CryptoKey {
  return (
    typeof CryptoKey !== 'undefined' &&
    value instanceof CryptoKey &&
    value.extractable === false &&
    value.algorithm.name === 'AES-GCM'
  );
}

/** The bootstrap of a "welcome", or null when it is not one this window may accept. */
export function readBootstrap(value: unknown): Bootstrap | null {
  if (!isRecord(value) || !isWindowId(value.cohort) || !isVaultKey(value.key)) return null;
  if (typeof value.salt !== 'string' || value.salt === '') return null;
  const note = typeof value.note === 'string' && value.note !== '' ? value.note : null;
  const members = Array.isArray(value.members) ? value.members.filter(isWindowId) : [];
  return { cohort: value.cohort, key: value.key, salt: value.salt, note, members };
}

/** A handshake message as the receiving side may act on it, or null. */
export function readHandshake(data: unknown): HandshakeMessage | null {
  if (!isRecord(data)) return null;
  switch (data.type) {
    case 'hello':
      return { type: 'hello' };
    case 'welcome': {
      const bootstrap = readBootstrap(data.bootstrap);
      return bootstrap ? { type: 'welcome', bootstrap } : null;
    }
    case 'error':
      return typeof data.error === 'string' ? { type: 'error', error: data.error } : null;
    case 'ready':
      return isWindowId(data.client) ? { type: 'ready', client: data.client } : null;
    default:
      return null;
  }
}

export type SessionMessage =
  | { type: 'hello' | 'heartbeat' | 'bye' | 'changed' | 'lock'; client: string }
  | { type: 'prepare'; client: string; request: string | null }
  | { type: 'prepared'; client: string; request: string | null }
  | { type: 'refused'; client: string; request: string | null; error: string }
  | { type: 'abort'; client: string; error: string };

const PLAIN = new Set(['hello', 'heartbeat', 'bye', 'changed', 'lock']);

/**
 * A session message from another window, or null: anything that is not an
 * object with a valid sender other than `own`, or of an unknown type. A
 * request id that is not valid reads as null; the message then only counts
 * as a sign of life.
 */
export function readSessionMessage(data: unknown, own: string): SessionMessage | null {
  if (!isRecord(data) || !isWindowId(data.client) || data.client === own) return null;
  const { type, client } = data;
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  if (typeof type !== 'string') return null;
  if (PLAIN.has(type)) return { type: type as 'hello', client };
  switch (type) {
    case 'prepare':
    case 'prepared':
      return { type, client, request: isWindowId(data.request) ? data.request : null };
    case 'refused':
      return {
        type,
        client,
        request: isWindowId(data.request) ? data.request : null,
        error: text(data.error),
      };
    case 'abort':
      return { type, client, error: text(data.error) };
    default:
      return null;
  }
}
