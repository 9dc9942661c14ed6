// The find panel's search of one reading view: runs the newest query over the
// book's texts, shows results as they come, and drops an older run as soon as
// a newer query (or closing the view) replaces it.

import { signal, type ReadonlySignal } from '@preact/signals';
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
    try {
      const outcome = await searchBook(source, wanted, {
        current,
        progress: (results) => {
          if (current()) this.viewSig.value = { ...this.viewSig.peek(), results };
        },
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
