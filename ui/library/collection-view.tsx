// The collection: search, filters, sort, the list of books and its empty states.
import { filtersActive, bookCountText } from './listing';
import { ALL_FORMATS, ALL_STATUSES, READING_STATUSES, SORT_KEYS, SORT_LABELS, readSort } from './model';
import type { Library } from './controller';
import { useRef } from 'preact/hooks';
import { useWindowedRows, windowPadding } from './windowed-rows';
import {
  bylineText,
  displayTitle,
  DROP_MORE_HINT,
  emptyStateFor,
  formatBadge,
  rowPositionText,
} from './texts';

export function CollectionView({ library }: { library: Library }) {
  const filters = library.filters.value;
  const list = library.list.value;
  const active = filtersActive(filters);
  const hasBooks = library.books.value.length > 0;
  const heading = filters.view === 'bookmarks' ? 'Bookmarks' : 'All books';
  const empty = list.length === 0 ? emptyStateFor(active, filters.view) : null;
  const rowsRef = useRef<HTMLUListElement>(null);
  const rows = useWindowedRows(list.length, rowsRef);

  return (
    <section class="kavra-collection" aria-label={heading}>
      <header class="kavra-collection-head">
        <h1 class="kavra-collection-title">{heading}</h1>
        <div class="kavra-filter-bar" role="search">
          <input
            type="search"
            class="kavra-input kavra-collection-search"
            aria-label="Search books"
            placeholder="Search books"
            value={filters.search}
            onInput={(event) => library.setFilters({ search: event.currentTarget.value })}
          />
          <select
            class="kavra-select"
            aria-label="Reading status"
            value={filters.status}
            onChange={(event) => library.setFilters({ status: event.currentTarget.value })}
          >
            <option value="">{ALL_STATUSES}</option>
            {READING_STATUSES.map((status) => (
              <option key={status} value={status}>
                {status}
              </option>
            ))}
          </select>
          <select
            class="kavra-select"
            aria-label="Format"
            value={filters.format}
            onChange={(event) => library.setFilters({ format: event.currentTarget.value })}
          >
            <option value="">{ALL_FORMATS}</option>
            {library.formats.value.map((format) => (
              <option key={format} value={format}>
                {format.toUpperCase()}
              </option>
            ))}
          </select>
          <select
            class="kavra-select"
            aria-label="Sort books"
            value={library.sort.value}
            onChange={(event) => library.setSort(readSort(event.currentTarget.value))}
          >
            {SORT_KEYS.map((key) => (
              <option key={key} value={key}>
                {SORT_LABELS[key]}
              </option>
            ))}
          </select>
          <span class="kavra-collection-count" aria-live="polite">
            {bookCountText(list.length)}
          </span>
          {active && (
            <button
              type="button"
              class="kavra-button kavra-button-quiet"
              onClick={() => library.resetFilters()}
            >
              Clear filters
            </button>
          )}
        </div>
      </header>

      {empty ? (
        <div class="kavra-empty-state">
          <h2>{empty.title}</h2>
          <p>{empty.text}</p>
          {empty.formats && <p class="kavra-empty-formats">{empty.formats}</p>}
          {empty.action && (
            <button type="button" class="kavra-button" onClick={() => library.resetFilters()}>
              {empty.action}
            </button>
          )}
        </div>
      ) : (
        <ul class="kavra-book-list" aria-label="Books" ref={rowsRef} style={windowPadding(rows, list.length)}>
          {list.slice(rows.start, rows.end).map((book, i) => {
            const title = displayTitle(book);
            const position = rowPositionText(book);
            return (
              <li
                key={book.id}
                class="kavra-book-row"
                data-book-id={book.id}
                aria-setsize={list.length}
                aria-posinset={rows.start + i + 1}
              >
                <button
                  type="button"
                  class="kavra-book-open"
                  aria-label={`Open book ${title}`}
                  onClick={() => void library.openBook(book.id)}
                >
                  <span class="kavra-format-badge">{formatBadge(book)}</span>
                  <span class="kavra-book-text">
                    <span class="kavra-book-title">{title}</span>
                    <span class="kavra-book-byline">{bylineText(book)}</span>
                  </span>
                  {position && <span class="kavra-book-position">{position}</span>}
                </button>
                <button
                  type="button"
                  class="kavra-button kavra-button-quiet"
                  aria-label={`More info about ${title}`}
                  onClick={() => library.openDetails(book.id)}
                >
                  More info
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {hasBooks && !empty && <p class="kavra-drop-more">{DROP_MORE_HINT}</p>}
    </section>
  );
}
