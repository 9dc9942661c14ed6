export type ImageType = 'image/png' | 'image/jpeg' | 'image/gif' | 'image/webp';

const MAX_IMAGE_BYTES = 8_388_608;
const MAX_SIDE = 16_000;
const MAX_AREA = 32_000_000;
/** Base64 of 8 MiB, as characters: payloads at or above this cannot be a valid image. */
export const MAX_BASE64_CHARS = 11_744_051.2;

const be16 = (b: Uint8Array, i: number) => ((b[i] ?? 0) << 8) | (b[i + 1] ?? 0);
const le16 = (b: Uint8Array, i: number) => (b[i] ?? 0) | ((b[i + 1] ?? 0) << 8);
const le24 = (b: Uint8Array, i: number) => le16(b, i) | ((b[i + 2] ?? 0) << 16);
const be32 = (b: Uint8Array, i: number) => ((be16(b, i) << 16) >>> 0) + be16(b, i + 2);
const le32 = (b: Uint8Array, i: number) => le16(b, i) + le16(b, i + 2) * 65536;
const ascii = (b: Uint8Array, i: number, n: number) => String.fromCharCode(...b.subarray(i, i + n));

const SOF = new Set([0xc0, 0xc1, 0xc2, 0xc3, 0xc5, 0xc6, 0xc7, 0xc9, 0xca, 0xcb, 0xcd, 0xce, 0xcf]);

function jpegSize(b: Uint8Array): [number, number] | undefined {
  let i = 2;
  while (b.length - i >= 10 && b[i] === 0xff) {
    const marker = b[i + 1] ?? 0;
    if (marker === 0xd8 || marker === 0x00 || marker === 0xff) {
      i += marker === 0xff ? 1 : 2;
      continue;
    }
    if (marker === 0xd9 || marker === 0xda) return undefined;
    const length = be16(b, i + 2);
    if (length < 2 || i + 2 + length > b.length) return undefined;
    if (SOF.has(marker)) return [be16(b, i + 2 + 5), be16(b, i + 2 + 3)];
    i += 2 + length;
  }
  return undefined;
}

function measure(b: Uint8Array): [ImageType, number, number] | undefined {
  if (b.length >= 24 && be32(b, 0) === 0x89504e47 && be32(b, 4) === 0x0d0a1a0a) {
    return ['image/png', be32(b, 16), be32(b, 20)];
  }
  if (b[0] === 0xff && b[1] === 0xd8) {
    const size = jpegSize(b);
    return size && ['image/jpeg', size[0], size[1]];
  }
  const magic = ascii(b, 0, 6);
  if (magic === 'GIF87a' || magic === 'GIF89a') return ['image/gif', le16(b, 6), le16(b, 8)];
  if (b.length >= 30 && ascii(b, 0, 4) === 'RIFF' && ascii(b, 8, 4) === 'WEBP') {
    const chunk = ascii(b, 12, 4);
    if (chunk === 'VP8X') return ['image/webp', 1 + le24(b, 24), 1 + le24(b, 27)];
    if (chunk === 'VP8 ') return ['image/webp', le16(b, 26) & 0x3fff, le16(b, 28) & 0x3fff];
    if (chunk === 'VP8L' && b[20] === 0x2f) {
      const bits = le32(b, 21);
      return ['image/webp', (bits & 0x3fff) + 1, (Math.floor(bits / 16384) & 0x3fff) + 1];
    }
  }
  return undefined;
}

/** The media type of a displayable image of sane dimensions, else undefined. */
export function sniffImage(bytes: Uint8Array): ImageType | undefined {
  return measureImage(bytes)?.type;
}

/** The type and declared size of bytes that sniff as an acceptable image. */
export function measureImage(
  bytes: Uint8Array,
): { type: ImageType; width: number; height: number } | undefined {
  if (bytes.length < 10 || bytes.length > MAX_IMAGE_BYTES) return undefined;
  const found = measure(bytes);
  if (!found) return undefined;
  const [type, width, height] = found;
  if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE) return undefined;
  return width * height <= MAX_AREA ? { type, width, height } : undefined;
}

type Base64Bytes = Uint8Array & { toBase64?: () => string };
type Base64Ctor = { fromBase64?: (text: string) => Uint8Array };

export function toBase64(bytes: Uint8Array): string {
  const native = (bytes as Base64Bytes).toBase64;
  if (native) return native.call(bytes);
  let out = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    out += btoa(String.fromCharCode(...bytes.subarray(i, i + 0x8000)));
  }
  return out;
}

/** Strict standard Base64 to bytes; undefined for anything malformed. */
export function fromBase64(text: string): Uint8Array | undefined {
  try {
    const native = (Uint8Array as Base64Ctor).fromBase64;
    if (native) return native(text);
    if (!/^[A-Za-z0-9+/]*={0,2}$/.test(text) || text.length % 4 === 1) return undefined;
    const binary = atob(text);
    const out = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
    return out;
  } catch {
    return undefined;
  }
}

/** A data URL for bytes that sniff as an acceptable image. */
export function imageDataUrl(bytes: Uint8Array): string | undefined {
  const type = sniffImage(bytes);
  return type && `data:${type};base64,${toBase64(bytes)}`;
}

const DATA_URL = /^data:image\/(png|jpeg|gif|webp);base64,/i;

/** Accepts an inline image only when its payload really is one of the four image types. */
export function acceptDataUrl(source: string): string | undefined {
  const head = DATA_URL.exec(source.slice(0, 40));
  if (!head) return undefined;
  const payload = source.slice(head[0].length).replace(/\s+/g, '');
  if (payload.length >= MAX_BASE64_CHARS) return undefined;
  const bytes = fromBase64(payload);
  return bytes && imageDataUrl(bytes);
}
