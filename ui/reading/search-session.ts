// The find panel's search of one reading view: runs the newest query over the
// book's texts, shows results as they come, and drops an older run as soon as
// a newer query (or closing the view) replaces it.

import { signal, type ReadonlySignal } from '@preact/signals';
import { afterPaint, nextTask } from '../kit/work-slices';
import {
  MAX_QUERY,
  SearchAbandoned,
  searchBook,
  searchStatus,
  type SearchResult,
  type SearchSource,
} from './find';

export interface SearchView {
  /** The query as typed. */
  query: string;
  running: boolean;
  results: readonly SearchResult[];
  /** The count sentence once the search is done. */
  status: string;
  /** Why the search failed (an oversized PDF page). */
  error: string;
}

export const SEARCHING = 'Searching…';
const SEARCH_FALLBACK = 'Could not search this book. Try again.';
/**
 * New results are painted before the search goes on, at most this often: the
 * first ones at once. Between those the search only gives other tasks a turn,
 * as waiting for a frame at every pause would make a long book's search slow.
 */
const SHOW_RESULTS_EVERY_MS = 120;
const IDLE: SearchView = { query: '', running: false, results: [], status: '', error: '' };

export class SearchSession {
  private readonly viewSig = signal<SearchView>(IDLE);
  readonly view: ReadonlySignal<SearchView> = this.viewSig;
  private generation = 0;

  constructor(private readonly source: () => SearchSource | null) {}

  /** Searches for `query`; settles when done, failed or replaced. */
  async run(query: string): Promise<void> {
    const generation = ++this.generation;
    const current = () => generation === this.generation;
    const wanted = query.slice(0, MAX_QUERY);
    const source = wanted.trim() ? this.source() : null;
    if (!source) {
      this.viewSig.value = { ...IDLE, query: wanted };
      return;
    }
    this.viewSig.value = { query: wanted, running: true, results: [], status: '', error: '' };
    let shown = 0;
    let shownAt = -Infinity;
    const pause = (): Promise<void> => {
      const count = this.viewSig.peek().results.length;
      const now = performance.now();
      if (count <= shown || now - shownAt < SHOW_RESULTS_EVERY_MS) return nextTask();
      shown = count;
      shownAt = now;
      return afterPaint();
    };
    try {
      const outcome = await searchBook(source, wanted, {
        current,
        progress: (results) => {
          if (current()) this.viewSig.value = { ...this.viewSig.peek(), results };
        },
        pause,
      });
      if (!current()) return;
      this.viewSig.value = {
        query: wanted,
        running: false,
        results: outcome.results,
        status: searchStatus(outcome),
        error: '',
      };
    } catch (error) {
      if (error instanceof SearchAbandoned || !current()) return;
      const message = error instanceof Error && error.message ? error.message : SEARCH_FALLBACK;
      this.viewSig.value = { query: wanted, running: false, results: [], status: '', error: message };
    }
  }

  /** Stops a running search; its results are not shown. */
  abandon(): void {
    this.generation++;
    if (this.viewSig.peek().running) this.viewSig.value = { ...this.viewSig.peek(), running: false };
  }
}
