// The book list sidebar: the same filtered and sorted list as the collection,
// with its own search field bound to the same search text. It also takes
// dropped books. The shell places it in its resizable `tree` pane.
import { useMemo, useRef, useState } from 'preact/hooks';
import type { Library } from './controller';
import { dropHandlers } from './drop-files';
import { bookCountText } from './listing';
import { bylineText, displayTitle, DROP_HINT_TITLE, sidebarEmptyText } from './texts';
import { useWindowedRows, windowPadding } from './windowed-rows';
import './book-sidebar.css';

export function BookSidebar({ library }: { library: Library }) {
  const [hint, setHint] = useState(false);
  const drop = useMemo(
    () => dropHandlers(setHint, (files) => void library.importFiles(files).catch(() => undefined)),
    [library],
  );
  const filters = library.filters.value;
  const list = library.list.value;
  const active = library.activeTab.value;
  const heading = filters.view === 'bookmarks' ? 'Bookmarks' : 'All books';
  const rowsRef = useRef<HTMLUListElement>(null);
  const rows = useWindowedRows(list.length, rowsRef);

  return (
    <nav
      class="kavra-book-sidebar"
      aria-label="Book list sidebar"
      onDragEnter={drop.onDragEnter}
      onDragOver={drop.onDragOver}
      onDragLeave={drop.onDragLeave}
      onDrop={drop.onDrop}
    >
      <header class="kavra-book-sidebar-head">
        <h2>{heading}</h2>
        <span class="kavra-collection-count">{bookCountText(list.length)}</span>
      </header>
      <input
        type="search"
        class="kavra-input"
        aria-label="Search books"
        placeholder="Search books"
        value={filters.search}
        onInput={(event) => library.setFilters({ search: event.currentTarget.value })}
      />
      {list.length === 0 ? (
        <p class="kavra-book-sidebar-empty">{sidebarEmptyText(filters.search.trim() !== '')}</p>
      ) : (
        // The box around the list scrolls: the list keeps the height of every row.
        <div class="kavra-book-sidebar-scroll">
          <ul class="kavra-book-sidebar-list" ref={rowsRef} style={windowPadding(rows, list.length)}>
            {list.slice(rows.start, rows.end).map((book, i) => {
              const title = displayTitle(book);
              return (
                <li key={book.id} aria-setsize={list.length} aria-posinset={rows.start + i + 1}>
                  <button
                    type="button"
                    class="kavra-book-sidebar-entry"
                    aria-current={book.id === active ? 'page' : undefined}
                    onClick={() => void library.openBook(book.id)}
                  >
                    {/* The visible text is the button's name, after the words that say what it does. */}
                    <span class="kavra-visually-hidden">Open book </span>
                    <span class="kavra-book-title">{title}</span>
                    <span class="kavra-book-byline">{bylineText(book)}</span>
                    {book.bookmarked && <span class="kavra-bookmark-mark" aria-label="Bookmarked" />}
                  </button>
                </li>
              );
            })}
          </ul>
        </div>
      )}
      {hint && (
        <div class="kavra-drop-hint" aria-hidden="true">
          <p class="kavra-drop-hint-title">{DROP_HINT_TITLE}</p>
        </div>
      )}
    </nav>
  );
}
