// Record layer benchmark: cost of single operations on vaults of 100, 2,000 and
// 20,000 records, and of checking and opening a document at the size limits.
// Run: node bench/records/run.ts

import os from 'node:os';
import './ts-resolve.mjs';

type Records = typeof import('../../ui/records/index');
type VaultState = import('../../ui/records/index').VaultState;
type VaultDocument = import('../../ui/records/index').VaultDocument;
type Rec = import('../../ui/records/index').Rec;

// Imported by URL so the type checker (bundler resolution) and Node (explicit
// extension) both accept it.
const R: Records = await import(new URL('../../ui/records/index.ts', import.meta.url).href);

const AT = '2026-12-14T10:00:00';
const ACTOR = { who: 'vantel', device: 'bench' };

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

function book(i: number): Rec {
  const details = {
    author: `Author ${i % 97}`,
    status: 'Reading',
    page: '3',
    pages: '120',
    source: `book-${i}.epub`,
    tags: '',
  };
  return {
    id: `note:${String(i).padStart(8, '0')}-0000-4000-8000-000000000000`,
    type: 'item',
    slug: `book-${i}`,
    title: `Book ${i}`,
    aliases: [],
    archived: null,
    created: AT,
    updated: AT,
    createdBy: 'vantel@bench',
    updatedBy: 'vantel@bench',
    body: {
      folder: 'folder:notes-inbox',
      properties: [
        { id: 'kavra-product-details', name: 'Record details', type: 'text', value: JSON.stringify(details) },
      ],
    },
  };
}

function documentOf(records: number): VaultDocument {
  const doc = R.newDocument();
  const books = Array.from({ length: records - doc.recs.length }, (_, i) => book(i));
  doc.recs.push(...books);
  doc.bodies.push(...books.map((b, i) => [b.id, `# ${b.title}\n\nA short note ${i}.`] as [string, string]));
  return doc;
}

function call(op: string, args: Record<string, unknown>, n: number) {
  return { opId: `bench-${op}-${n}`, op, args, at: AT, actor: ACTOR };
}

interface Lane {
  state: VaultState;
  target: string;
  doc: VaultDocument;
}

const bodyA = 'a'.repeat(399_990) + ' version A';
const bodyB = 'b'.repeat(399_990) + ' version B';
const sizes = [100, 2000, 20_000];
const lanes: Lane[] = sizes.map((size) => {
  const doc = documentOf(size);
  return { state: R.makeState(doc.recs, doc.bodies, 0), target: doc.recs.at(-1)!.id, doc };
});

type Make = (lane: Lane, n: number) => { op: string; args: Record<string, unknown> };
const CASES: Array<[string, number, Make]> = [
  [
    'item.create',
    301,
    (_lane, n) => ({
      op: 'item.create',
      args: {
        id: `note:new-${n}`,
        title: `Book ${n % 50}`,
        facets: { body: { folder: 'folder:notes-inbox' } },
      },
    }),
  ],
  [
    'body.set 400,000 chars',
    201,
    (lane, n) => ({ op: 'body.set', args: { id: lane.target, body: n % 2 ? bodyA : bodyB } }),
  ],
  [
    'kavra.reader.update',
    301,
    (lane, n) => ({
      op: 'kavra.reader.update',
      args: {
        id: lane.target,
        state: { ...R.defaultReadingState(), total: 120, section: 1 + (n % 119), offset: 0.5 },
        base: null,
      },
    }),
  ],
];

// Sizes take turns within every round, so load from other processes on this
// machine falls on all of them alike. The first call on each lane builds the
// slug and former-id indexes and is left out.
const results = new Map<string, number[]>();
for (const [name, rounds, make] of CASES) {
  const times = sizes.map(() => [] as number[]);
  const states = lanes.map((lane) => lane.state);
  for (let n = 0; n < rounds; n++) {
    lanes.forEach((lane, i) => {
      const c = make(lane, n);
      const t0 = performance.now();
      const out = R.execOp(states[i]!, call(c.op, c.args, n), { now: AT, actor: ACTOR });
      const t1 = performance.now();
      if (n > 0) times[i]!.push(t1 - t0);
      states[i] = out.state;
    });
  }
  results.set(name, times.map(median));
}
{
  const times = sizes.map(() => [] as number[]);
  for (let n = 0; n < 301; n++) {
    lanes.forEach((lane, i) => {
      const args = {
        id: lane.target,
        state: { ...R.defaultReadingState(), total: 120, section: 1 + (n % 119) },
        base: null,
      };
      const doc = { ...lane.doc, notebook: R.emptyNotebook() };
      const t0 = performance.now();
      R.notebookChange({ op: 'kavra.reader.update', args }, doc, R.stateLookup(lane.state));
      times[i]!.push(performance.now() - t0);
    });
  }
  results.set('kavra.reader.update notebook change', times.map(median));
}

console.log('Median time per operation (ms) on vaults of 100 / 2,000 / 20,000 records');
for (const [name, [small, mid, large]] of results) {
  const ratio = large! / small!;
  const verdict = ratio <= 1.5 ? 'within' : 'OVER';
  console.log(
    `  ${name.padEnd(38)} ${small!.toFixed(4).padStart(9)} ${mid!.toFixed(4).padStart(9)} ${large!.toFixed(4).padStart(9)}   ratio ${ratio.toFixed(2)} (${verdict} budget 1.5)`,
  );
}

// A document at the limits: 20,000 records, 1,000 attachments holding 32 MiB, 2 MiB of reading states.
function limitDocument(): VaultDocument {
  const doc = documentOf(20_000);
  const size = Math.floor(33_554_432 / 1000);
  const bytes = new Uint8Array(size).map((_, i) => (i * 31) & 0xff);
  const notes = doc.recs.filter((r) => r.type === 'item');
  const attachments = Array.from({ length: 1000 }, (_, i) => ({
    id: `book-${String(i).padStart(64, '0')}`,
    note: notes[i]!.id,
    name: `book-${i}.epub`,
    mime: 'application/epub+zip',
    size,
    data: Buffer.from(bytes.map((b, j) => (j < 4 ? i >> (j * 2) : b))).toString('base64'),
    added: '2026-12-14T09:00:00.000Z',
  }));
  const reading: Record<string, unknown> = {};
  let chars = 0;
  for (let i = 0; chars < 2_000_000 && i < notes.length; i++) {
    const state = {
      ...R.defaultReadingState(),
      total: 300,
      section: 20,
      offset: 0.25,
      marks: Array.from({ length: 8 }, (_, j) => ({
        id: `m${j}`,
        kind: 'place',
        section: j + 1,
        offset: 0.5,
        label: `Chapter ${j + 1}`,
      })),
    };
    chars += JSON.stringify(state).length;
    reading[notes[i]!.id] = state;
  }
  doc.notebook = { ...R.emptyNotebook(), attachments, reading: reading as never, bookmarks: [] };
  return doc;
}

const limit = limitDocument();
const base64Chars = limit.notebook!.attachments.reduce((sum, a) => sum + a.data.length, 0);
const readingChars = Object.values(limit.notebook!.reading!).reduce(
  (sum, s) => sum + JSON.stringify(s).length,
  0,
);
// Wall time on a shared machine grows with everyone else's load, so the CPU time
// this process spent is printed beside it (it includes the collector's threads).
function timed(fn: () => void): [number, number] {
  const c0 = process.cpuUsage();
  const t0 = performance.now();
  fn();
  const wall = performance.now() - t0;
  const cpu = process.cpuUsage(c0);
  return [wall, (cpu.user + cpu.system) / 1000];
}

const fresh: Array<[number, number]> = [];
const again: Array<[number, number]> = [];
const opened: Array<[number, number]> = [];
for (let n = 0; n < 5; n++) {
  // A fresh copy is what a decrypted vault looks like: nothing of it checked before.
  const copy = structuredClone(limit);
  fresh.push(timed(() => R.checkDocument(copy)));
  // Before a save the same stored files are checked again.
  again.push(timed(() => R.checkDocument(copy)));
  const other = structuredClone(limit);
  opened.push(timed(() => R.openDocument(other)));
}
const report = (label: string, runs: Array<[number, number]>, budget?: number) => {
  const wall = median(runs.map((r) => r[0]));
  const cpu = median(runs.map((r) => r[1]));
  const verdict = budget === undefined ? '' : ` (${cpu <= budget ? 'within' : 'OVER'} budget ${budget} ms)`;
  console.log(
    `  ${label.padEnd(36)} wall ${wall.toFixed(1).padStart(7)} ms   cpu ${cpu.toFixed(1).padStart(7)} ms${verdict}`,
  );
};
console.log(
  `Document at the limits: ${limit.recs.length} records, ${limit.notebook!.attachments.length} attachments ` +
    `(${(base64Chars / 1048576).toFixed(1)} MiB of Base64), ${(readingChars / 1048576).toFixed(2)} MiB of reading states; ` +
    `load average ${os.loadavg()[0]!.toFixed(1)} on ${os.cpus().length} cores`,
);
report('checkDocument of a fresh document', fresh, 250);
report('checkDocument again before a save', again);
report('openDocument of a fresh document', opened);
