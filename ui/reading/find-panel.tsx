// "Find in book": the query field ("Search this book"), the count sentence
// and the results, each opening its place with the match painted amber.

import { useEffect, useRef, useState } from 'preact/hooks';
import type { ReadingController } from './controller';
import { MAX_QUERY, type SearchResult } from './find';
import { SEARCHING } from './search-session';

export const FIND_LABEL = 'Search this book';
/** Typing pauses this long before the query runs; Enter runs it at once. */
const TYPING_PAUSE_MS = 250;

function resultPlace(mode: string, result: SearchResult): string {
  return `${mode === 'pdf' ? 'Page' : 'Chapter'} ${result.section}`;
}

export function FindPanel({ reader }: { reader: ReadingController }) {
  const view = reader.search.view.value;
  const [query, setQuery] = useState(view.query);
  const field = useRef<HTMLInputElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const focusRequests = reader.findFocus.value;
  const hit = reader.searchHit.value;
  const mode = reader.mode.value;

  useEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, [focusRequests]);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  const runNow = (text: string) => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    void reader.runSearch(text);
  };
  const typed = (text: string) => {
    setQuery(text);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => runNow(text), TYPING_PAUSE_MS);
  };

  const status = view.running ? SEARCHING : view.status;
  return (
    <section class="kavra-reading-panel kavra-find-panel" aria-label="Find in book">
      <h2>Find in book</h2>
      <form
        role="search"
        onSubmit={(event) => {
          event.preventDefault();
          runNow(query);
        }}
      >
        <input
          ref={field}
          class="kavra-find-field"
          type="search"
          aria-label={FIND_LABEL}
          placeholder={FIND_LABEL}
          maxLength={MAX_QUERY}
          value={query}
          onInput={(event) => typed(event.currentTarget.value)}
          onKeyDown={(event) => {
            if (event.key !== 'Escape') return;
            // Escape in the field closes the panel and gives the page the keyboard back.
            event.preventDefault();
            reader.closePanel();
            reader.focusSurface();
          }}
        />
      </form>
      {view.error ? (
        <p class="kavra-find-error" role="alert">
          {view.error}
        </p>
      ) : (
        <p class="kavra-find-status" role="status">
          {status}
        </p>
      )}
      {view.results.length > 0 && (
        <ol class="kavra-find-results" aria-label="Search results">
          {view.results.map((result) => {
            const current =
              hit && hit.section === result.section && hit.start === result.start && hit.end === result.end;
            return (
              <li key={`${result.section}:${result.start}`}>
                <button
                  type="button"
                  class="kavra-find-result"
                  aria-current={current ? 'location' : undefined}
                  onClick={() => reader.showSearchHit(result)}
                >
                  <span class="kavra-find-place">{resultPlace(mode, result)}</span>
                  <span class="kavra-find-snippet">
                    {result.snippet.clipped.before && '…'}
                    {result.snippet.before}
                    <mark>{result.snippet.match}</mark>
                    {result.snippet.after}
                    {result.snippet.clipped.after && '…'}
                  </span>
                </button>
              </li>
            );
          })}
        </ol>
      )}
    </section>
  );
}
