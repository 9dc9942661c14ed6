import { execFileSync } from 'node:child_process';
import { afterEach, describe, expect, it } from 'vitest';
import { createClock, formatMoment, instantOf, parseMoment, stampAsInstant, wallTimeOf } from './clock';

/** The workspace wall time of an instant according to the system's zone database. */
function systemWall(instantMs: number): string {
  return execFileSync('date', ['-d', `@${Math.floor(instantMs / 1000)}`, '+%Y-%m-%dT%H:%M:%S'], {
    env: { ...process.env, TZ: 'Europe/Ljubljana' },
  })
    .toString()
    .trim();
}

const H = 3_600_000;
// Around each change of 2026 and 2027: the last Sundays of March and October, 01:00 UTC.
const CHANGES = [
  Date.UTC(2026, 2, 29, 1),
  Date.UTC(2026, 9, 25, 1),
  Date.UTC(2027, 2, 28, 1),
  Date.UTC(2027, 9, 31, 1),
];
const SAMPLES = CHANGES.flatMap((t) => [-2 * H, -H, -1000, 0, 1000, 30 * 60_000, H, 2 * H].map((d) => t + d));
const ZONES = ['UTC', 'America/New_York', 'Asia/Kolkata', 'Pacific/Chatham', 'Europe/Ljubljana'];

describe('workspace clock against the system zone database', () => {
  const original = process.env.TZ;
  afterEach(() => {
    if (original === undefined) delete process.env.TZ;
    else process.env.TZ = original;
  });

  it('gives the same wall time on a device set to any zone', () => {
    const expected = SAMPLES.map(systemWall);
    for (const zone of ZONES) {
      process.env.TZ = zone;
      expect(
        SAMPLES.map((t) => formatMoment(wallTimeOf(t))),
        zone,
      ).toEqual(expected);
    }
  });

  it('converts wall times back to instants, a repeated one to its second occurrence', () => {
    for (const t of SAMPLES) {
      const repeated = systemWall(t + H) === systemWall(t);
      expect(instantOf(wallTimeOf(t)), systemWall(t)).toBe(repeated ? t + H : t);
    }
  });

  it('resolves repeated and skipped wall times as documented', () => {
    // 2026-10-25 02:30 happens twice (CEST then CET): the second occurrence, 01:30 UTC.
    expect(new Date(instantOf(parseMoment('2026-10-25T02:30:00'))).toISOString()).toBe(
      '2026-10-25T01:30:00.000Z',
    );
    expect(new Date(instantOf(parseMoment('2027-10-31T02:15:00'))).toISOString()).toBe(
      '2027-10-31T01:15:00.000Z',
    );
    // 2026-03-29 02:30 does not exist: the instant one hour earlier than its naive reading.
    expect(new Date(instantOf(parseMoment('2026-03-29T02:30:00'))).toISOString()).toBe(
      '2026-03-29T00:30:00.000Z',
    );
    expect(new Date(instantOf(parseMoment('2026-07-01T12:00:00'))).toISOString()).toBe(
      '2026-07-01T10:00:00.000Z',
    );
    expect(new Date(instantOf(parseMoment('2026-01-15T08:00:00'))).toISOString()).toBe(
      '2026-01-15T07:00:00.000Z',
    );
  });

  it('keeps the milliseconds of the instant and runs hours 00 to 23', () => {
    const t = Date.UTC(2026, 5, 30, 22, 0, 5, 789);
    expect(new Date(wallTimeOf(t)).toISOString()).toBe('2026-07-01T00:00:05.789Z');
  });
});

describe('moments and stamps', () => {
  it.each([
    ['2026-05-04', Date.UTC(2026, 4, 4)],
    ['2026-05-04T10:20', Date.UTC(2026, 4, 4, 10, 20)],
    ['2026-05-04 10:20:30', Date.UTC(2026, 4, 4, 10, 20, 30)],
    ['2026-05-04T10:20:30Z', NaN],
    ['yesterday', NaN],
  ])('parseMoment(%j)', (text, wall) => expect(parseMoment(text)).toBe(wall));

  it.each([
    ['2026-03-01T10:00:00Z', '2026-03-01T10:00:00.000Z'],
    ['2026-03-01T10:00:00+02:00', '2026-03-01T08:00:00.000Z'],
    ['2026-10-25T02:30:00', '2026-10-25T01:30:00.000Z'],
    ['2026-01-15 08:00', '2026-01-15T07:00:00.000Z'],
    ['not a time', undefined],
    [null, undefined],
  ])('stampAsInstant(%j)', (text, iso) => expect(stampAsInstant(text)).toBe(iso));

  it('is already the next year at 23:30 UTC on 31 December', () => {
    const clock = createClock(() => Date.UTC(2026, 11, 31, 23, 30));
    expect(clock.today()).toBe('2027-01-01');
    expect(clock.iso()).toBe('2027-01-01T00:30:00');
  });
});
