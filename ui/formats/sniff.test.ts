import { describe, expect, it } from 'vitest';
import { png } from './fixtures';
import { acceptDataUrl, sniffImage, toBase64 } from './sniff';

function jpeg(width: number, height: number, lead: number[] = []): Uint8Array {
  return Uint8Array.from([
    0xff,
    0xd8,
    ...lead,
    0xff,
    0xe0,
    0x00,
    0x04,
    0x4a,
    0x46, // a short APP0 segment to skip
    0xff,
    0xc0,
    0x00,
    0x11,
    0x08,
    height >> 8,
    height & 0xff,
    width >> 8,
    width & 0xff,
    3,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0xff,
    0xd9,
  ]);
}
function gif(width: number, height: number): Uint8Array {
  return Uint8Array.from([
    ...new TextEncoder().encode('GIF89a'),
    width & 0xff,
    width >> 8,
    height & 0xff,
    height >> 8,
    0,
    0,
  ]);
}
function webp(chunk: string, body: number[]): Uint8Array {
  const b = new Uint8Array(40);
  b.set(new TextEncoder().encode('RIFF'), 0);
  b.set(new TextEncoder().encode('WEBP'), 8);
  b.set(new TextEncoder().encode(chunk), 12);
  b.set(body, 20);
  return b;
}
const vp8x = (w: number, h: number) =>
  webp('VP8X', [
    0,
    0,
    0,
    0,
    (w - 1) & 0xff,
    ((w - 1) >> 8) & 0xff,
    (w - 1) >> 16,
    (h - 1) & 0xff,
    ((h - 1) >> 8) & 0xff,
    (h - 1) >> 16,
  ]);
const vp8 = (w: number, h: number) => webp('VP8 ', [0, 0, 0, 0, 0, 0, w & 0xff, w >> 8, h & 0xff, h >> 8]);
function vp8l(w: number, h: number): Uint8Array {
  const bits = (w - 1) | ((h - 1) << 14);
  return webp('VP8L', [0x2f, bits & 0xff, (bits >> 8) & 0xff, (bits >> 16) & 0xff, (bits >>> 24) & 0xff]);
}

describe('image sniffing', () => {
  it.each([
    ['PNG', png(640, 480), 'image/png'],
    ['JPEG after fill bytes and APP0', jpeg(800, 600, [0xff]), 'image/jpeg'],
    ['GIF', gif(10, 10), 'image/gif'],
    ['WebP extended', vp8x(300, 200), 'image/webp'],
    ['WebP lossy', vp8(300, 200), 'image/webp'],
    ['WebP lossless', vp8l(300, 200), 'image/webp'],
    ['largest side', png(16_000, 2_000), 'image/png'],
    ['PNG 20,000 wide', png(20_000, 10), undefined],
    ['area above 32 megapixels', png(8_000, 4_001), undefined],
    ['zero height', png(10, 0), undefined],
    ['JPEG without a frame', Uint8Array.from([0xff, 0xd8, 0xff, 0xda, 0, 8, 0, 0, 0, 0, 0, 0]), undefined],
    [
      'JPEG segment running past the end',
      Uint8Array.from([0xff, 0xd8, 0xff, 0xe0, 0x7f, 0xff, 0, 0, 0, 0, 0, 0]),
      undefined,
    ],
    ['too short', Uint8Array.from([0x89, 0x50, 0x4e, 0x47]), undefined],
    ['text', new TextEncoder().encode('<svg onload="alert(1)"></svg>'), undefined],
    ['WebP lossless without its signature byte', webp('VP8L', [0x00, 1, 1, 1, 1]), undefined],
  ])('%s', (_name, bytes, expected) => {
    expect(sniffImage(bytes)).toBe(expected);
  });

  it('an oversized file is not considered', () => {
    const big = new Uint8Array(8_388_609);
    big.set(png(10, 10));
    expect(sniffImage(big)).toBeUndefined();
  });

  it.each([
    [
      'a real image, typed by its bytes',
      `data:image/jpeg;base64,${toBase64(png(2, 2))}`,
      `data:image/png;base64,${toBase64(png(2, 2))}`,
    ],
    ['svg', `data:image/svg+xml;base64,${toBase64(png(2, 2))}`, undefined],
    ['not base64', 'data:image/png,plain', undefined],
    ['broken payload', 'data:image/png;base64,@@@', undefined],
    ['payload that is no image', `data:image/png;base64,${btoa('hello world, not a picture')}`, undefined],
  ])('data URL: %s', (_name, source, expected) => {
    expect(acceptDataUrl(source)).toBe(expected);
  });
});
