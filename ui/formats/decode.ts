import { fail, MSG } from './errors';

const XML_ENCODING = /<\?xml[^>]*?\bencoding\s*=\s*["']([^"']*)["']/i;
const META_CHARSET = /<meta\b[^>]*?\bcharset\s*=\s*["']?([^"'\s;/>]*)/i;

function strict(label: string, bytes: Uint8Array): string {
  let decoder: TextDecoder;
  try {
    decoder = new TextDecoder(label, { fatal: true });
  } catch {
    return fail(MSG.encoding);
  }
  try {
    return decoder.decode(bytes);
  } catch {
    return fail(MSG.encoding);
  }
}

/** The label a book declares for itself, looked for in its first 300 bytes. */
export function declaredEncoding(bytes: Uint8Array): string | undefined {
  const head = new TextDecoder('utf-8').decode(bytes.subarray(0, 300));
  const label = XML_ENCODING.exec(head)?.[1] ?? META_CHARSET.exec(head)?.[1];
  return label ? label.trim() : undefined;
}

/**
 * Strict decoding: a byte-order mark decides, then a declared label, then UTF-8.
 * Invalid sequences and unknown labels refuse instead of showing mojibake.
 */
export function decodeText(bytes: Uint8Array): string {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return strict('utf-16le', bytes);
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return strict('utf-16be', bytes);
  // A UTF-8 signature is as certain as the UTF-16 ones; a stale label copied
  // into a re-saved file must not turn the text into mojibake.
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return strict('utf-8', bytes);
  return strict(declaredEncoding(bytes) ?? 'utf-8', bytes);
}

export function decodeWindows1252(bytes: Uint8Array): string {
  return new TextDecoder('windows-1252').decode(bytes);
}

/** Strict UTF-8 with the signature dropped; `undefined` when not valid UTF-8. */
export function tryUtf8(bytes: Uint8Array): string | undefined {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return undefined;
  }
}
