// The collection: search, filters, sort, the list of books and its empty states.
import { filtersActive, bookCountText } from './listing';
import { ALL_FORMATS, ALL_STATUSES, READING_STATUSES, SORT_KEYS, SORT_LABELS, readSort } from './model';
import type { Library } from './controller';
import { memo } from 'preact/compat';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { LayoutGrid, List } from 'lucide';
import { Icon } from '../kit/icons';
import { BookCover } from './book-cover';
import type { CoverStore } from './covers';
import type { LibraryBook } from './model';
import { useWindowedRows, windowPadding, type RowShape } from './windowed-rows';
import './book-grid.css';
import {
  bylineText,
  displayTitle,
  DROP_MORE_HINT,
  emptyStateFor,
  formatBadge,
  rowPositionText,
} from './texts';
import './collection-view.css';

/** Books whose kinds the cover workers get ready for: more than a tall window shows. */
const FIRST_SCREEN_BOOKS = 64;
/** Smallest width of a card in the grid of covers, in CSS pixels (gap included). */
const CARD_WIDTH = 148;
/**
 * A line of cards is as tall as a screenful of list rows: one line beyond each
 * edge of the view is enough for the arrow keys and a quick scroll, and every
 * further line would be a handful of cards made, laid out and given a cover
 * for nothing.
 */
const GRID_LINES: RowShape = { estimate: 320, overscan: 1 };

/**
 * Arrow keys move between the books, as in any list; in the grid Left and
 * Right step one book and Up and Down one row. The books next to the one in
 * focus are always drawn (the window keeps some rows beyond the view).
 */
function moveFocus(event: KeyboardEvent, columns: number, count: number): void {
  const target = event.target as HTMLElement | null;
  const at = Number(target?.closest<HTMLElement>('[data-book-index]')?.dataset.bookIndex ?? NaN);
  if (!Number.isFinite(at) || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
  const step: Record<string, number> =
    columns > 1
      ? { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -columns, ArrowDown: columns }
      : { ArrowUp: -1, ArrowDown: 1 };
  const move = step[event.key];
  if (move === undefined) return;
  event.preventDefault();
  const next = Math.min(count - 1, Math.max(0, at + move));
  const holder = (event.currentTarget as HTMLElement).querySelector<HTMLElement>(
    `[data-book-index="${next}"] .kavra-book-open`,
  );
  holder?.focus();
  holder?.scrollIntoView({ block: 'nearest' });
}

function BookRow(props: { library: Library; book: LibraryBook; index: number; count: number }) {
  const { library, book, index } = props;
  const title = displayTitle(book);
  const position = rowPositionText(book);
  return (
    <li
      class="kavra-book-row"
      data-book-id={book.id}
      data-book-index={index}
      aria-setsize={props.count}
      aria-posinset={index + 1}
    >
      <button type="button" class="kavra-book-open" onClick={() => void library.openBook(book.id)}>
        {/* The visible text is the button's name, after the words that say what it does;
            the badge comes last in reading order and first on screen. */}
        <span class="kavra-visually-hidden">Open book </span>
        <BookCover book={book} store={library.covers} size="row" />
        <span class="kavra-book-text">
          <span class="kavra-book-title">{title}</span>
          <span class="kavra-book-byline">{bylineText(book)}</span>
        </span>
        {position && <span class="kavra-book-position">{position}</span>}
        <span class="kavra-format-badge">{formatBadge(book)}</span>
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
}

/**
 * A card is drawn again only when its own book or place changes: when the
 * grid's window moves, the cards that stay are left alone and only the lines
 * coming into the window are made.
 */
const BookCard = memo(function BookCard(props: {
  library: Library;
  book: LibraryBook;
  index: number;
  count: number;
  covers: CoverStore;
}) {
  const { library, book, index } = props;
  const title = displayTitle(book);
  const position = rowPositionText(book);
  return (
    <div
      role="listitem"
      class="kavra-book-card"
      data-book-id={book.id}
      data-book-index={index}
      aria-setsize={props.count}
      aria-posinset={index + 1}
    >
      <button type="button" class="kavra-book-open" onClick={() => void library.openBook(book.id)}>
        <span class="kavra-visually-hidden">Open book </span>
        <BookCover book={book} store={props.covers} size="grid" />
        <span class="kavra-book-title">{title}</span>
        <span class="kavra-book-byline">{bylineText(book)}</span>
      </button>
      <div class="kavra-book-card-foot">
        <span class="kavra-format-badge">{formatBadge(book)}</span>
        {position && <span class="kavra-book-position">{position}</span>}
        <button
          type="button"
          class="kavra-button kavra-button-quiet kavra-book-card-info"
          aria-label={`More info about ${title}`}
          onClick={() => library.openDetails(book.id)}
        >
          More info
        </button>
      </div>
    </div>
  );
});

/** Columns of the grid for the width it has, followed as the pane is resized. */
function useColumns(element: { current: HTMLElement | null }, active: boolean): number {
  const [columns, setColumns] = useState(4);
  // Measured before the grid is painted, so it never shows four columns first
  // and moves every card under the pointer a moment later.
  useLayoutEffect(() => {
    const box = element.current;
    if (!active || !box || typeof ResizeObserver !== 'function') return;
    const measure = () => setColumns(Math.max(1, Math.floor(box.clientWidth / CARD_WIDTH)));
    measure();
    const watch = new ResizeObserver(measure);
    watch.observe(box);
    return () => watch.disconnect();
  }, [active, element.current]);
  return columns;
}

function BookList({ library, list }: { library: Library; list: readonly LibraryBook[] }) {
  const rowsRef = useRef<HTMLUListElement>(null);
  const rows = useWindowedRows(list.length, rowsRef);
  return (
    <ul
      class="kavra-book-list"
      aria-label="Books"
      ref={rowsRef}
      style={windowPadding(rows, list.length)}
      onKeyDown={(event) => moveFocus(event, 1, list.length)}
    >
      {list.slice(rows.start, rows.end).map((book, i) => (
        <BookRow key={book.id} library={library} book={book} index={rows.start + i} count={list.length} />
      ))}
    </ul>
  );
}

function BookGrid({ library, list }: { library: Library; list: readonly LibraryBook[] }) {
  const gridRef = useRef<HTMLDivElement>(null);
  const columns = useColumns(gridRef, true);
  const lines = Math.ceil(list.length / columns);
  const rows = useWindowedRows(lines, gridRef, GRID_LINES);
  const shown: LibraryBook[][] = [];
  for (let line = rows.start; line < rows.end; line++)
    shown.push(list.slice(line * columns, (line + 1) * columns) as LibraryBook[]);
  return (
    <div
      class="kavra-book-grid"
      role="list"
      aria-label="Books"
      ref={gridRef}
      style={{ ...windowPadding(rows, lines), '--grid-columns': String(columns) }}
      onKeyDown={(event) => moveFocus(event, columns, list.length)}
    >
      {shown.map((books, i) => (
        <div class="kavra-book-grid-line" role="none" key={rows.start + i}>
          {books.map((book, j) => (
            <BookCard
              key={book.id}
              library={library}
              book={book}
              index={(rows.start + i) * columns + j}
              count={list.length}
              covers={library.covers}
            />
          ))}
        </div>
      ))}
    </div>
  );
}

function LayoutSwitch({ library }: { library: Library }) {
  const layout = library.libraryLayout.value;
  return (
    <div class="kavra-layout-switch" role="group" aria-label="Show books as">
      <button
        type="button"
        class="kavra-icon-button"
        aria-label="List"
        title="List"
        aria-pressed={layout === 'list'}
        onClick={() => library.setLibraryLayout('list')}
      >
        <Icon name={List} />
      </button>
      <button
        type="button"
        class="kavra-icon-button"
        aria-label="Covers"
        title="Covers"
        aria-pressed={layout === 'grid'}
        onClick={() => library.setLibraryLayout('grid')}
      >
        <Icon name={LayoutGrid} />
      </button>
    </div>
  );
}

export function CollectionView({ library }: { library: Library }) {
  const filters = library.filters.value;
  const list = library.list.value;
  const active = filtersActive(filters);
  const hasBooks = library.books.value.length > 0;
  const heading = filters.view === 'bookmarks' ? 'Bookmarks' : 'All books';
  const empty = list.length === 0 ? emptyStateFor(active, filters.view) : null;
  const grid = library.libraryLayout.value === 'grid';
  // As the page is drawn, not once it is: the cover workers start loading
  // what the first screen's books need while the cards are being made. Each
  // kind is got ready once; later calls cost a look at the first books.
  library.covers.prepare(list.slice(0, FIRST_SCREEN_BOOKS).flatMap((book) => (book.file ? [book.file] : [])));

  return (
    <section class="kavra-collection" aria-label={heading}>
      <header class="kavra-collection-head">
        <div class="kavra-collection-title-line">
          <h1 class="kavra-collection-title">{heading}</h1>
          <LayoutSwitch library={library} />
        </div>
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
      ) : grid ? (
        <BookGrid library={library} list={list} />
      ) : (
        <BookList library={library} list={list} />
      )}
      {hasBooks && !empty && <p class="kavra-drop-more">{DROP_MORE_HINT}</p>}
    </section>
  );
}
