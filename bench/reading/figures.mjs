// The figures of one reading-view run, printed the same way for every engine,
// and the corpus book both runs open.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { loadavg } from 'node:os';
import { resolve } from 'node:path';

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const p95 = (values) => sorted(values)[Math.min(values.length - 1, Math.ceil(values.length * 0.95) - 1)];
const verdict = (met) => (met ? 'MET' : 'MISSED');

export const load = () =>
  loadavg()
    .map((v) => v.toFixed(2))
    .join(' ');

/** @param {{ms: number, chars: number, stall: number}[]} runs */
export function printOpen(label, runs) {
  const ms = median(runs.map((r) => r.ms));
  const stall = Math.max(...runs.map((r) => r.stall));
  console.log(
    `open → first text, ${label}: ${ms.toFixed(0)} ms (first section ${runs[0].chars} characters; longest timer stall ${stall.toFixed(0)} ms; budget ≤ 700 ms: ${verdict(ms <= 700)})`,
  );
}

/** @param {{times: number[], crossings?: boolean[], script?: number[], pages: number, sections: number, stall: number}} turns */
export function printTurns(label, turns) {
  const high = p95(turns.times);
  console.log(
    `page turn, ${label}, paged layout (${turns.sections} sections, up to ${turns.pages} pages each): median ${median(turns.times).toFixed(1)} ms, p95 ${high.toFixed(1)} ms, longest timer stall ${turns.stall.toFixed(0)} ms (budget p95 ≤ 50 ms: ${verdict(high <= 50)})`,
  );
  if (!turns.crossings) return;
  for (const [what, crossing] of [
    ['within a section', false],
    ['into the next section', true],
  ]) {
    const picked = turns.times.filter((_, i) => turns.crossings[i] === crossing);
    const script = turns.script.filter((_, i) => turns.crossings[i] === crossing);
    if (picked.length === 0) continue;
    console.log(
      `  ${picked.length} turns ${what}: median ${median(picked).toFixed(1)} ms, p95 ${p95(picked).toFixed(1)} ms; of which script median ${median(script).toFixed(1)} ms, p95 ${p95(script).toFixed(1)} ms`,
    );
  }
}

/** @param {{ms: number, pages: number, canvas: number, stall: number}[]} runs */
export function printPdfOpen(label, runs) {
  const ms = median(runs.map((r) => r.ms));
  const stall = Math.max(...runs.map((r) => r.stall));
  console.log(
    `PDF open → first page drawn, ${label} (${runs[0].pages} pages): ${ms.toFixed(0)} ms (canvas ${runs[0].canvas} device pixels; longest timer stall ${stall.toFixed(0)} ms; budget ≤ 800 ms: ${verdict(ms <= 800)})`,
  );
}

/**
 * @param {string} how when each turn came, e.g. "after 1 s on each page"
 * @param {{times: number[], shown: number[], ahead: boolean[], canvas: number, stall: number}} turns
 */
export function printPdfTurns(label, how, turns) {
  const high = p95(turns.times);
  const drawnAhead = turns.ahead.filter(Boolean).length;
  console.log(
    `PDF page turn, ${label}, ${turns.times.length} turns at fit width ${how}: median ${median(turns.times).toFixed(1)} ms, p95 ${high.toFixed(1)} ms (budget p95 ≤ 100 ms: ${verdict(high <= 100)})`,
  );
  console.log(
    `  ${drawnAhead} of ${turns.times.length} onto a page already drawn ahead; page ready to show (before its frame is painted): median ${median(turns.shown).toFixed(1)} ms, p95 ${p95(turns.shown).toFixed(1)} ms; canvases at most ${turns.canvas} device pixels together (${((turns.canvas * 4) / 1048576).toFixed(1)} MiB; two canvases of ≤ 16,000,000 each); longest timer stall ${turns.stall.toFixed(0)} ms`,
  );
}

/** The largest file of `format` the corpus expects to import, or null when the corpus is not there. */
export function largestCorpusBook(corpus, format) {
  const manifest = resolve(corpus, 'MANIFEST.tsv');
  if (!existsSync(manifest)) return null;
  let largest = null;
  for (const [path, kind, expected] of readFileSync(manifest, 'utf8')
    .split('\n')
    .slice(1)
    .map((line) => line.split('\t'))) {
    if (kind !== format || expected !== 'import') continue;
    const bytes = statSync(resolve(corpus, path)).size;
    if (!largest || bytes > largest.bytes) largest = { path, bytes };
  }
  return largest;
}

/** The largest EPUB the corpus expects to import, or null when the corpus is not there. */
export function largestCorpusEpub(corpus) {
  const manifest = resolve(corpus, 'MANIFEST.tsv');
  if (!existsSync(manifest)) return null;
  let largest = null;
  for (const [path, format, expected] of readFileSync(manifest, 'utf8')
    .split('\n')
    .slice(1)
    .map((line) => line.split('\t'))) {
    if (format !== 'epub' || expected !== 'import') continue;
    const bytes = statSync(resolve(corpus, path)).size;
    if (!largest || bytes > largest.bytes) largest = { path, bytes };
  }
  return largest;
}

/** A corpus book by its path, or null when the corpus (or the book) is not there. */
export function corpusBook(corpus, path) {
  const file = resolve(corpus, path);
  return existsSync(file) ? { path, bytes: statSync(file).size } : null;
}
