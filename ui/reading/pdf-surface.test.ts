import { describe, expect, it } from 'vitest';
import { pageScale } from './pdf-surface';

describe('PDF page scale', () => {
  it('fits the width less 48 px, at least 200 px, when no zoom is set', () => {
    expect(pageScale({ width: 600, height: 800 }, 0, 948, 1)).toBeCloseTo(1.5);
    expect(pageScale({ width: 600, height: 800 }, 0, 100, 1)).toBeCloseTo(200 / 600);
    expect(pageScale({ width: 600, height: 800 }, 150, 948, 1)).toBeCloseTo(1.5);
  });

  it('keeps a very tall page within 8,192 device pixels of height', () => {
    const scale = pageScale({ width: 600, height: 60_000 }, 0, 948, 2);
    expect(60_000 * scale * 2).toBeLessThanOrEqual(8192 + 1e-6);
  });

  it('keeps a large page at 300% within about 16 million device pixels', () => {
    const page = { width: 2000, height: 3000 };
    const scale = pageScale(page, 300, 948, 2);
    expect(page.width * scale * 2 * page.height * scale * 2).toBeLessThanOrEqual(16_000_000 + 1);
    expect(scale).toBeLessThan(3);
  });

  it('takes a device ratio above 2 as 2 and an unknown one as 1', () => {
    const page = { width: 600, height: 60_000 };
    expect(pageScale(page, 0, 948, 3)).toBe(pageScale(page, 0, 948, 2));
    expect(pageScale(page, 0, 948, Number.NaN)).toBe(pageScale(page, 0, 948, 1));
  });
});
