// The persisted form of the vault: one JSON document.

import type { Attachment } from './attachments';
import type { Bookmark } from './bookmarks';
import type { ActivityEntry } from './engine';
import type { ReadingState } from './reading';
import type { Rec } from './types';

export interface DocMeta {
  schemaVersion: number;
  seedVersion: number;
  rev: number;
  origin: string;
  writes: number;
  [field: string]: unknown;
}

export interface Notebook {
  attachments: Attachment[];
  history: Array<Record<string, unknown>>;
  templates: unknown[];
  views: unknown[];
  bookmarks?: Bookmark[];
  reading?: Record<string, ReadingState>;
  [field: string]: unknown;
}

export interface VaultDocument {
  version: 2;
  recs: Rec[];
  bodies: Array<[string, string]>;
  activity: ActivityEntry[];
  meta: DocMeta;
  prefs: Record<string, unknown>;
  notebook?: Notebook;
}

export function emptyNotebook(): Notebook {
  return { attachments: [], history: [], templates: [], views: [] };
}
