// The workspace clock: every stored time is the wall-clock time of one fixed zone,
// whatever zone the device is set to. Nothing here reads the device's own zone.

export const WORKSPACE_ZONE = 'Europe/Ljubljana';

let formatter: Intl.DateTimeFormat | undefined;

function zoneFormatter(): Intl.DateTimeFormat {
  formatter ??= new Intl.DateTimeFormat('en-GB', {
    timeZone: WORKSPACE_ZONE,
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
    hourCycle: 'h23',
  });
  return formatter;
}

/** The wall value (fields read as UTC) of a real instant in the workspace zone. */
export function wallTimeOf(instant: number): number {
  if (!Number.isFinite(instant)) return NaN;
  const parts: Record<string, number> = {};
  for (const part of zoneFormatter().formatToParts(instant)) {
    if (part.type !== 'literal') parts[part.type] = Number(part.value);
  }
  const ms = ((instant % 1000) + 1000) % 1000;
  return (
    Date.UTC(
      parts.year ?? 1970,
      (parts.month ?? 1) - 1,
      parts.day ?? 1,
      parts.hour ?? 0,
      parts.minute ?? 0,
      parts.second ?? 0,
    ) + ms
  );
}

/**
 * The real instant of a wall value. Three correction steps settle every wall time
 * that exists once; a repeated time resolves to its second occurrence and a skipped
 * one to the instant an hour earlier.
 */
export function instantOf(wall: number): number {
  let t = wall;
  for (let i = 0; i < 3; i++) t = t + (wall - wallTimeOf(t));
  return t;
}

const MOMENT_RE = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?)?$/;

/** A day or moment read as a wall value; NaN for any other shape. */
export function parseMoment(text: string): number {
  const m = MOMENT_RE.exec(String(text));
  if (!m) return NaN;
  return Date.UTC(
    Number(m[1]),
    Number(m[2]) - 1,
    Number(m[3]),
    Number(m[4] ?? 0),
    Number(m[5] ?? 0),
    Number(m[6] ?? 0),
  );
}

/** The 19-character moment of a wall value. */
export function formatMoment(wall: number): string {
  return new Date(wall).toISOString().slice(0, 19);
}

const INSTANT_RE = /(?:Z|[+-]\d{2}:\d{2})$/;

/** A stored stamp as an ISO instant text, or undefined when it cannot be read. */
export function stampAsInstant(text: string | null | undefined): string | undefined {
  if (typeof text !== 'string') return undefined;
  const t = INSTANT_RE.test(text) ? Date.parse(text) : instantOf(parseMoment(text));
  return Number.isFinite(t) ? new Date(t).toISOString() : undefined;
}

export interface WorkspaceClock {
  /** The current wall value, with the milliseconds of the real instant. */
  now(): number;
  /** The current moment, YYYY-MM-DDTHH:MM:SS. */
  iso(): string;
  /** The current day, YYYY-MM-DD. */
  today(): string;
}

export function createClock(realNow: () => number = Date.now): WorkspaceClock {
  const now = () => wallTimeOf(realNow());
  const iso = () => formatMoment(now());
  return { now, iso, today: () => iso().slice(0, 10) };
}

export const clock: WorkspaceClock = createClock();
