// A book's record details: author, reading status, page numbers, source and tags,
// kept as the JSON text of a reserved note property.

import { invalid } from './errors';
import { DETAILS_PROPERTY_ID, findProperty } from './properties';
import type { NoteProperty } from './types';

export type EditionKind = 'read';

export const READING_STATUSES = ['To read', 'Reading', 'Finished', 'Paused'] as const;

export interface BookDetails {
  author: string;
  status: string;
  page: string;
  pages: string;
  source: string;
  tags: string;
}

export const DETAIL_LABELS: Readonly<Record<keyof BookDetails, string>> = {
  author: 'Author',
  status: 'Reading status',
  page: 'Current page',
  pages: 'Total pages',
  source: 'Source / reference',
  tags: 'Tags',
};

const DETAIL_KEYS = Object.keys(DETAIL_LABELS) as Array<keyof BookDetails>;

export function defaultDetails(): BookDetails {
  return { author: '', status: 'To read', page: '', pages: '', source: '', tags: '' };
}

const NUMBER_RE = /^\d{1,7}$/;

/**
 * Checks a details object and returns it complete, in canonical key order, with
 * missing keys at their defaults. Throws the first violation.
 */
export function normalizeDetails(input: unknown, _edition: EditionKind = 'read'): BookDetails {
  if (typeof input !== 'object' || input === null || Array.isArray(input)) {
    throw invalid('Invalid record details', 'details');
  }
  const source = input as Record<string, unknown>;
  for (const key of Object.keys(source)) {
    if (!(DETAIL_KEYS as string[]).includes(key)) throw invalid('Unknown record detail', key);
  }
  const out = defaultDetails();
  for (const key of DETAIL_KEYS) {
    const value = source[key];
    if (value === undefined) continue;
    if (typeof value !== 'string') throw invalid('Invalid record details', key);
    if (value.length > 300) throw invalid(`${DETAIL_LABELS[key]} must be at most 300 characters`, key);
    out[key] = value;
  }
  if (!(READING_STATUSES as readonly string[]).includes(out.status)) {
    throw invalid('Choose a valid reading status', 'status');
  }
  for (const key of ['page', 'pages'] as const) {
    if (out[key] !== '' && !NUMBER_RE.test(out[key])) {
      throw invalid(`${DETAIL_LABELS[key]} must be a whole positive number`, key);
    }
  }
  if (out.pages !== '' && out.page !== '' && Number(out.page) > Number(out.pages)) {
    throw invalid('Current page cannot exceed total pages', 'page');
  }
  return out;
}

/** Reads a details property's JSON text; a text that is not JSON is not a details object. */
export function parseDetailsText(text: unknown, edition: EditionKind = 'read'): BookDetails {
  let parsed: unknown;
  try {
    parsed = typeof text === 'string' ? JSON.parse(text) : undefined;
  } catch {
    parsed = undefined;
  }
  return normalizeDetails(parsed, edition);
}

/** The details text stored on a note, or null when it has none. */
export function detailsText(properties: unknown): string | null {
  const prop = findProperty(properties, DETAILS_PROPERTY_ID);
  return prop && typeof prop.value === 'string' ? prop.value : prop ? JSON.stringify(prop.value) : null;
}

/** The details of a note: the stored ones, or the defaults. */
export function detailsOf(properties: unknown): BookDetails {
  const text = detailsText(properties);
  return text === null ? defaultDetails() : parseDetailsText(text);
}

export function detailsProperty(details: BookDetails): NoteProperty {
  return { id: DETAILS_PROPERTY_ID, name: 'Record details', type: 'text', value: JSON.stringify(details) };
}
