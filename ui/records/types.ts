// Shapes shared by the record layer: records, the in-memory state and changes.

/** A typed name–value pair on a note. */
export interface NoteProperty {
  id: string;
  name: string;
  type: 'text' | 'number' | 'checkbox' | 'date';
  value: string | number | boolean;
}

/** The note facet of an item. */
export interface NoteFacet {
  folder: string;
  date?: string;
  title?: string;
  slug?: string;
  outside?: boolean;
  properties?: NoteProperty[];
  [field: string]: unknown;
}

/** A record is an open object: fields not listed for its type are kept. */
export interface Rec {
  id: string;
  type: string;
  slug: string;
  title: string | null;
  aliases: string[];
  archived: string | null;
  created: string;
  createdBy: string;
  updated: string;
  updatedBy: string;
  ids?: string[];
  body?: NoteFacet;
  [field: string]: unknown;
}

/** What an operation passes to `create`: stamps and defaults are added by the transaction. */
export type NewRecord = Pick<Rec, 'id' | 'type' | 'slug'> & Partial<Omit<Rec, 'id' | 'type' | 'slug'>>;

/** The immutable in-memory vault. Maps are never changed; a new state replaces the old one. */
export interface VaultState {
  readonly recs: ReadonlyMap<string, Rec>;
  readonly bodies: ReadonlyMap<string, string>;
  readonly etags: ReadonlyMap<string, string>;
  readonly rev: number;
}

export type RecChange = { kind: 'rec'; id: string; before: Rec | null; after: Rec | null };
export type BodyChange = { kind: 'body'; id: string; before: string | null; after: string | null };
export type Change = RecChange | BodyChange;

export type Facet = 'body' | 'task' | 'time' | 'links' | 'reminders';

/** Who makes a call: the owner (`vantel`) on a device, or a named system actor. */
export interface Actor {
  who: string;
  device?: string;
}
