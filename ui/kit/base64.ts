// Standard Base64 with "=" fill, as the envelope stores it. The engines that
// ship Uint8Array.prototype.toBase64 / Uint8Array.fromBase64 encode tens of
// megabytes in a few milliseconds; elsewhere (Node 24, older engines) the
// chunked btoa/atob path gives the same text.

const CHUNK = 0x8000;

export const BASE64_PATTERN = /^[A-Za-z0-9+/]+={0,2}$/;
// Searching for one character outside the alphabet is the quickest scan the
// regex engines offer; the anchored pattern above backtracks and takes ten
// times as long on the tens of megabytes of a vault's ciphertext.
const OUTSIDE_ALPHABET = /[^A-Za-z0-9+/=]/;

/** Whether `text` matches BASE64_PATTERN, found without running it. */
export function isBase64Text(text: string): boolean {
  if (text.length === 0 || OUTSIDE_ALPHABET.test(text)) return false;
  const fill = text.indexOf('=');
  if (fill < 0) return true;
  const n = text.length;
  return fill > 0 && (fill === n - 1 || (fill === n - 2 && text.charCodeAt(n - 1) === 61)); /* = */
}

interface NativeBase64 {
  toBase64?: (this: Uint8Array) => string;
}
interface NativeBase64Ctor {
  fromBase64?: (text: string) => Uint8Array;
}

const nativeEncode = (Uint8Array.prototype as NativeBase64).toBase64;
const nativeDecode = (Uint8Array as unknown as NativeBase64Ctor).fromBase64;

export function encodeBase64(bytes: Uint8Array): string {
  if (nativeEncode) return nativeEncode.call(bytes);
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += CHUNK) {
    parts.push(btoa(String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK) as unknown as number[])));
  }
  return parts.join('');
}

/** Decodes text that already matched BASE64_PATTERN; other text throws. */
export function decodeBase64(text: string): Uint8Array<ArrayBuffer> {
  if (nativeDecode) return nativeDecode(text) as Uint8Array<ArrayBuffer>;
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) out[i] = binary.charCodeAt(i);
  return out;
}

/**
 * Byte length that text matching BASE64_PATTERN decodes to, or null when the
 * forgiving decoder of the web platform (atob, Uint8Array.fromBase64) would
 * refuse it: fill characters only on a text whose length is a multiple of
 * four, and never a lone character in the last group.
 */
export function decodedLength(text: string): number | null {
  let data = text.length;
  while (data > 0 && text.charCodeAt(data - 1) === 61 /* = */) data -= 1;
  if (data !== text.length && text.length % 4 !== 0) return null;
  if (data % 4 === 1) return null;
  return Math.floor((data * 3) / 4);
}
