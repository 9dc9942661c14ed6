// SHA-1 (FIPS 180-4) over bytes, and the git blob id that serves as a body's etag.
// Written by hand because etags are needed synchronously while an operation runs,
// and the platform's digest is asynchronous.

const W = new Int32Array(80);
const encoder = new TextEncoder();

interface Sha1State {
  h0: number;
  h1: number;
  h2: number;
  h3: number;
  h4: number;
}

function block(s: Sha1State, bytes: Uint8Array, offset: number): void {
  for (let i = 0; i < 16; i++) {
    const o = offset + i * 4;
    W[i] = (bytes[o]! << 24) | (bytes[o + 1]! << 16) | (bytes[o + 2]! << 8) | bytes[o + 3]!;
  }
  for (let i = 16; i < 80; i++) {
    const x = W[i - 3]! ^ W[i - 8]! ^ W[i - 14]! ^ W[i - 16]!;
    W[i] = (x << 1) | (x >>> 31);
  }
  let a = s.h0;
  let b = s.h1;
  let c = s.h2;
  let d = s.h3;
  let e = s.h4;
  for (let i = 0; i < 80; i++) {
    let f: number;
    let k: number;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5a827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ed9eba1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8f1bbcdc;
    } else {
      f = b ^ c ^ d;
      k = 0xca62c1d6;
    }
    const t = (((a << 5) | (a >>> 27)) + f + e + k + W[i]!) | 0;
    e = d;
    d = c;
    c = (b << 30) | (b >>> 2);
    b = a;
    a = t;
  }
  s.h0 = (s.h0 + a) | 0;
  s.h1 = (s.h1 + b) | 0;
  s.h2 = (s.h2 + c) | 0;
  s.h3 = (s.h3 + d) | 0;
  s.h4 = (s.h4 + e) | 0;
}

function hex(s: Sha1State): string {
  let out = '';
  for (const h of [s.h0, s.h1, s.h2, s.h3, s.h4]) out += (h >>> 0).toString(16).padStart(8, '0');
  return out;
}

/**
 * Hashes the concatenation of the parts without joining them first, so a large
 * body is read once from the array its encoder produced.
 */
function sha1Parts(parts: readonly Uint8Array[]): string {
  const s: Sha1State = {
    h0: 0x67452301,
    h1: 0xefcdab89 | 0,
    h2: 0x98badcfe | 0,
    h3: 0x10325476,
    h4: 0xc3d2e1f0 | 0,
  };
  const pending = new Uint8Array(64);
  let filled = 0;
  let total = 0;
  for (const part of parts) {
    total += part.length;
    let pos = 0;
    if (filled > 0) {
      const take = Math.min(64 - filled, part.length);
      pending.set(part.subarray(0, take), filled);
      filled += take;
      pos = take;
      if (filled < 64) continue;
      block(s, pending, 0);
      filled = 0;
    }
    while (pos + 64 <= part.length) {
      block(s, part, pos);
      pos += 64;
    }
    if (pos < part.length) {
      pending.set(part.subarray(pos), 0);
      filled = part.length - pos;
    }
  }
  pending[filled++] = 0x80;
  if (filled > 56) {
    pending.fill(0, filled);
    block(s, pending, 0);
    filled = 0;
  }
  pending.fill(0, filled, 56);
  const bitsHigh = Math.floor(total / 0x20000000);
  const bitsLow = (total * 8) >>> 0;
  pending[56] = bitsHigh >>> 24;
  pending[57] = (bitsHigh >>> 16) & 0xff;
  pending[58] = (bitsHigh >>> 8) & 0xff;
  pending[59] = bitsHigh & 0xff;
  pending[60] = bitsLow >>> 24;
  pending[61] = (bitsLow >>> 16) & 0xff;
  pending[62] = (bitsLow >>> 8) & 0xff;
  pending[63] = bitsLow & 0xff;
  block(s, pending, 0);
  return hex(s);
}

/** SHA-1 of the bytes as 40 lower-case hexadecimal characters. */
export function sha1Hex(bytes: Uint8Array): string {
  return sha1Parts([bytes]);
}

/** The etag of a body: the object id git gives the same text as a blob. */
export function blobHash(text: string): string {
  const body = encoder.encode(text);
  const header = encoder.encode(`blob ${body.length}\0`);
  return sha1Parts([header, body]);
}
