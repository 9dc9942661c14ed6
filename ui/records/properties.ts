// Note properties and the two reserved ones that carry a book's details and series.

import { invalid } from './errors';
import type { NoteProperty } from './types';

export const DETAILS_PROPERTY_ID = 'kavra-product-details';
export const SERIES_PROPERTY_ID = 'quib-book-series';
export const MAX_PROPERTIES = 100;

const NAME_MESSAGE = 'Give each property a unique name, up to 80 characters';
const VALUE_MESSAGE = 'Enter a valid property value';
export const SERIES_MESSAGE = 'Use a series name and an optional nonnegative number with up to two decimals.';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

/** A calendar date that exists: it must read back unchanged as a UTC date. */
export function isCalendarDate(value: unknown): boolean {
  if (typeof value !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(value)) return false;
  const [y, m, d] = value.split('-').map(Number) as [number, number, number];
  const date = new Date(Date.UTC(y, m - 1, d));
  if (y < 100) date.setUTCFullYear(y);
  return date.toISOString().slice(0, 10) === value;
}

function valueFits(type: unknown, value: unknown): boolean {
  switch (type) {
    case 'text':
      return typeof value === 'string' && value.length <= 4000;
    case 'number':
      return typeof value === 'number' && Number.isFinite(value);
    case 'checkbox':
      return typeof value === 'boolean';
    case 'date':
      return isCalendarDate(value);
    default:
      return false;
  }
}

/** Checks a note's property list; throws the first violation as an OpError. */
export function checkProperties(list: unknown): asserts list is NoteProperty[] {
  if (!Array.isArray(list)) throw invalid(VALUE_MESSAGE, 'properties');
  if (list.length > MAX_PROPERTIES) throw invalid('A note can have up to 100 properties', 'properties');
  const ids = new Set<string>();
  const names = new Set<string>();
  for (const prop of list) {
    if (!isObj(prop)) throw invalid(VALUE_MESSAGE, 'properties');
    const { id, name } = prop;
    if (typeof id !== 'string' || id.length === 0 || id.length > 80 || ids.has(id)) {
      throw invalid(NAME_MESSAGE, 'properties');
    }
    ids.add(id);
    if (typeof name !== 'string' || name.trim() === '' || name.length > 80)
      throw invalid(NAME_MESSAGE, 'properties');
    const folded = name.trim().toLowerCase();
    if (names.has(folded)) throw invalid(NAME_MESSAGE, 'properties');
    names.add(folded);
    if (!valueFits(prop.type, prop.value)) throw invalid(VALUE_MESSAGE, 'properties');
  }
}

export interface BookSeries {
  name: string;
  position: string;
}

const POSITION_RE = /^(\d{1,5}(\.\d{1,2})?)?$/;

/** Reads and checks a series property's JSON value. */
export function parseSeries(value: unknown): BookSeries {
  let parsed: unknown;
  try {
    parsed = typeof value === 'string' ? JSON.parse(value) : undefined;
  } catch {
    parsed = undefined;
  }
  if (!isObj(parsed)) throw invalid(SERIES_MESSAGE, 'series');
  const keys = Object.keys(parsed);
  if (keys.length !== 2 || !('name' in parsed) || !('position' in parsed))
    throw invalid(SERIES_MESSAGE, 'series');
  const { name, position } = parsed;
  if (typeof name !== 'string' || name.length > 200) throw invalid(SERIES_MESSAGE, 'series');
  if (typeof position !== 'string' || !POSITION_RE.test(position)) throw invalid(SERIES_MESSAGE, 'series');
  if (position !== '' && name.trim() === '') throw invalid(SERIES_MESSAGE, 'series');
  return { name, position };
}

export function findProperty(list: unknown, id: string): NoteProperty | undefined {
  if (!Array.isArray(list)) return undefined;
  return list.find((p): p is NoteProperty => isObj(p) && p.id === id);
}

/** The series of a note: the stored property, or an empty name and position. */
export function seriesOf(list: unknown): BookSeries {
  const prop = findProperty(list, SERIES_PROPERTY_ID);
  return prop ? parseSeries(prop.value) : { name: '', position: '' };
}
