// Small records for tests, stamped like the seed.

import type { Rec } from '../types';

const STAMPS = {
  aliases: [],
  archived: null,
  created: '2026-10-19T00:00:00',
  updated: '2026-10-19T00:00:00',
  createdBy: 'manual',
  updatedBy: 'manual',
};

export function note(id: string, title: string, extra: Partial<Rec> = {}): Rec {
  return {
    id,
    type: 'item',
    slug: id.slice(id.indexOf(':') + 1),
    title,
    ...STAMPS,
    body: { folder: 'folder:notes-inbox' },
    ...extra,
  };
}

export function person(id: string, slug: string, extra: Partial<Rec> = {}): Rec {
  return {
    id,
    type: 'person',
    slug,
    title: slug,
    ...STAMPS,
    folder: 'folder:wiki-people',
    handle: slug,
    tags: [],
    ...extra,
  };
}

export function record(id: string, type: string, slug: string, extra: Partial<Rec> = {}): Rec {
  return { id, type, slug, title: slug, ...STAMPS, ...extra };
}
