// The records a new vault starts with.

import type { DocMeta } from './document-types';
import type { Rec } from './types';

const SEED_TIME = '2026-10-19T00:00:00';

interface SeedFolder {
  slug: string;
  title: string;
  tree: 'notes' | 'wiki';
  parent?: string;
  dir: string;
  role?: string;
  locked: boolean;
  inNewVault: boolean;
}

const SEED_FOLDERS: readonly SeedFolder[] = [
  {
    slug: 'notes-daily',
    title: 'Daily',
    tree: 'notes',
    dir: 'daily',
    role: 'daily',
    locked: true,
    inNewVault: false,
  },
  {
    slug: 'notes-inbox',
    title: 'Inbox',
    tree: 'notes',
    dir: 'inbox',
    role: 'inbox',
    locked: true,
    inNewVault: true,
  },
  {
    slug: 'notes-meetings',
    title: 'Meetings',
    tree: 'notes',
    dir: 'meetings',
    role: 'meetings',
    locked: false,
    inNewVault: false,
  },
  { slug: 'notes-ideas', title: 'Ideas', tree: 'notes', dir: 'ideas', locked: false, inNewVault: false },
  {
    slug: 'notes-business',
    title: 'Business',
    tree: 'notes',
    dir: 'business',
    locked: false,
    inNewVault: false,
  },
  {
    slug: 'notes-places',
    title: 'Places',
    tree: 'notes',
    dir: 'places',
    role: 'places',
    locked: true,
    inNewVault: false,
  },
  {
    slug: 'notes-projects',
    title: 'Projects',
    tree: 'notes',
    dir: 'projects',
    role: 'projects',
    locked: true,
    inNewVault: false,
  },
  {
    slug: 'notes-corrections',
    title: 'Corrections',
    tree: 'notes',
    dir: 'Corrections',
    role: 'corrections',
    locked: true,
    inNewVault: false,
  },
  {
    slug: 'wiki-business',
    title: 'Business',
    tree: 'wiki',
    dir: 'business',
    locked: false,
    inNewVault: true,
  },
  {
    slug: 'wiki-places',
    title: 'Places',
    tree: 'wiki',
    dir: 'places',
    role: 'wiki-places',
    locked: true,
    inNewVault: true,
  },
  {
    slug: 'wiki-people',
    title: 'People',
    tree: 'wiki',
    dir: 'people',
    role: 'people',
    locked: true,
    inNewVault: true,
  },
  {
    slug: 'wiki-people-organizations',
    title: 'Organizations',
    tree: 'wiki',
    parent: 'wiki-people',
    dir: 'organizations',
    role: 'orgs',
    locked: true,
    inNewVault: true,
  },
  {
    slug: 'wiki-projects',
    title: 'Projects',
    tree: 'wiki',
    dir: 'projects',
    role: 'wiki-projects',
    locked: true,
    inNewVault: true,
  },
  {
    slug: 'wiki-topics',
    title: 'Topics',
    tree: 'wiki',
    dir: 'topics',
    role: 'topics',
    locked: false,
    inNewVault: true,
  },
];

const stamps = () => ({
  aliases: [],
  archived: null,
  created: SEED_TIME,
  updated: SEED_TIME,
  createdBy: 'manual',
  updatedBy: 'manual',
});

function folderRecord(f: SeedFolder): Rec {
  const rec: Rec = {
    id: `folder:${f.slug}`,
    type: 'folder',
    slug: f.slug,
    title: f.title,
    ...stamps(),
    tree: f.tree,
    parent: f.parent ? `folder:${f.parent}` : null,
    dir: f.dir,
    locked: f.locked,
  };
  if (f.role) rec.role = f.role;
  return rec;
}

/** The seed records: the folders of a new vault (or all fourteen), the owner's page and the settings. */
export function seedRecords(allFolders = false): Rec[] {
  const folders = SEED_FOLDERS.filter((f) => allFolders || f.inNewVault).map(folderRecord);
  const me: Rec = {
    id: 'person:me',
    type: 'person',
    slug: 'me',
    title: 'Me',
    ...stamps(),
    folder: 'folder:wiki-people',
    handle: 'me',
    tags: [],
    isYou: true,
  };
  const settings: Rec = {
    id: 'settings:main',
    type: 'settings',
    slug: 'main',
    title: null,
    ...stamps(),
    business: {
      name: '',
      owner: '',
      address: '',
      email: '',
      phone: '',
      iban: '',
      bic: '',
      taxNo: '',
      regNo: '',
    },
    vatNote: '',
    paymentTerms: 7,
    ddv: { threshold: 6_000_000, countRent: true },
    touristTaxPayment: { recipient: '', iban: '', reference: '', purpose: 'OTHR' },
    templates: [],
    categories: ['Design & consulting', 'Cleaning', 'Rent', 'Short-term stay', 'Other'],
    reminders: { lockScreenSafe: true },
  };
  return [...folders, me, settings];
}

export function seedMeta(): DocMeta {
  return { schemaVersion: 4, seedVersion: 0, rev: 0, origin: 'baseline', writes: 0 };
}
