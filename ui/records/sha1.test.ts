import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { blobHash, sha1Hex } from './sha1';

function gitBlobId(text: string): string {
  return execFileSync('git', ['hash-object', '--stdin'], { input: Buffer.from(text, 'utf8') })
    .toString()
    .trim();
}

describe('sha1Hex', () => {
  it.each([
    ['', 'da39a3ee5e6b4b0d3255bfef95601890afd80709'],
    ['abc', 'a9993e364706816aba3e25717850c26c9cd0d89d'],
    ['abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq', '84983e441c3bd26ebaae4aa1f95129e5e54670f1'],
  ])('hashes %j per FIPS 180-4', (text, hex) => expect(sha1Hex(new TextEncoder().encode(text))).toBe(hex));

  it('hashes a million bytes (many blocks, length over 2^20 bits)', () => {
    expect(sha1Hex(new Uint8Array(1_000_000).fill(0x61))).toBe('34aa973cd4c4daa4f61eeb2bdbad27316534016f');
  });
});

describe('blobHash', () => {
  it('gives the documented etags', () => {
    expect(blobHash('abc')).toBe('f2ba8f84ab5c1bce84a7b441cb1959cfc7093b7f');
    expect(blobHash('')).toBe('e69de29bb2d1d6434b8b29ae775ad8c2e48c5391');
  });

  const big = Array.from({ length: 500_000 }, (_, i) => String.fromCharCode(32 + ((i * 7919) % 20000))).join(
    '',
  );
  it.each([
    ['empty', ''],
    ['ascii', 'Hello, world!\n'],
    ['multi-byte', 'Čaj in kava — 日本語 🙂 end'],
    ['nul', 'before\0after'],
    ['55 bytes (padding fits one block)', 'x'.repeat(55)],
    ['56 bytes (padding needs a second block)', 'y'.repeat(49)],
    ['64 bytes', 'z'.repeat(56)],
    ['500,000 characters', big],
  ])('equals git hash-object for %s', (_name, text) => {
    expect(blobHash(text)).toBe(gitBlobId(text));
  });
});
