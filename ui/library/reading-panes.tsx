// Up to three reading panes side by side, each with its tab strip. A pane
// whose active tab is a placeholder shows the collection; a book tab shows
// the book tab header and whatever the host renders for the book (the
// reading view).
import type { ComponentChildren } from 'preact';
import type { RefObject } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { BookReading, type BookReadingProps } from '../reading/book-reading';
import { BookmarkButton, saveOriginal } from './book-details';
import { CollectionView } from './collection-view';
import type { Library } from './controller';
import { endedOutside } from './drop-files';
import { NOTEBOOK_TITLE } from './notebook';
import { isPlaceholder, MAX_PANES, type Pane } from './panes';
import { useRemoveBook } from './remove-book-dialog';
import { displayTitle } from './texts';
import './reading-panes.css';
import './book-bar.css';
import { Icon } from '../kit/icons';

export interface PaneSlots {
  /**
   * Replaces the reading view of a book tab; `active` is true for the focused
   * pane's active tab. Without it the tab shows the library's own reading view.
   */
  renderBook?: (bookId: string, active: boolean) => ComponentChildren;
  /** Shows the menu for book text (Copy, Highlight selection, Save place); the engine's own without it. */
  onTextMenu?: BookReadingProps['onTextMenu'];
  /** Opens the host's tab menu (pin, move, new window, close) at the tab. */
  onTabMenu?: (bookId: string, anchor: HTMLElement) => void;
  /** Opens the book in a window of its own ("Open in new window"). */
  openWindow?: (bookId: string) => void;
  /** A book tab dragged out of the window: it moves to a window of its own. */
  moveToWindow?: (bookId: string) => void;
  /** Opens the annotation notebook; the library's own dialog when not given. */
  openNotebook?: () => void;
  /** Makes an element a window drag region (the empty part of the tab strips and top bars). */
  dragRegion?: (element: HTMLElement | null) => void;
}

function tabLabel(library: Library, id: string): string {
  if (isPlaceholder(id)) return library.filters.value.view === 'bookmarks' ? 'Bookmarks' : 'All books';
  const book = library.bookById(id);
  return book ? displayTitle(book) : 'Deleted';
}

/**
 * Closes an open menu on Escape and on a press outside it, giving the focus
 * back to the button it opened from.
 */
function useMenuDismissal(open: boolean, box: RefObject<HTMLElement | null>, close: () => void): void {
  // Listening from the moment the menu is drawn: an Escape pressed right after
  // the click that opened it must not slip past.
  useLayoutEffect(() => {
    if (!open) return;
    const restore = () => box.current?.querySelector<HTMLElement>('[aria-haspopup]')?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      close();
      restore();
    };
    const onPress = (event: PointerEvent) => {
      if (event.target instanceof Node && box.current?.contains(event.target)) return;
      close();
    };
    document.addEventListener('keydown', onKey, true);
    document.addEventListener('pointerdown', onPress, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      document.removeEventListener('pointerdown', onPress, true);
    };
  }, [open]);
}

function BookHeader({ library, bookId, slots }: { library: Library; bookId: string; slots: PaneSlots }) {
  const [actions, setActions] = useState(false);
  const remove = useRemoveBook(library, bookId);
  const actionsBox = useRef<HTMLDivElement>(null);
  useMenuDismissal(actions, actionsBox, () => setActions(false));
  const book = library.bookById(bookId);
  if (!book) return null;
  const title = displayTitle(book);
  const openNotebook = slots.openNotebook ?? (() => void library.openNotebook());
  return (
    <header class="kavra-book-header">
      <button
        type="button"
        class="kavra-button kavra-button-quiet"
        title={NOTEBOOK_TITLE}
        onClick={openNotebook}
      >
        <Icon name="book-marked" />
        <span class="kavra-book-action-text">{NOTEBOOK_TITLE}</span>
      </button>
      <button
        type="button"
        class="kavra-button kavra-button-quiet kavra-book-all"
        title="All books"
        onClick={() => void library.showAllBooks()}
      >
        <Icon name="library" />
        <span class="kavra-book-action-text">All books</span>
      </button>
      <h1 class="kavra-book-header-title">{title}</h1>
      <BookmarkButton library={library} book={book} icon />
      <div class="kavra-book-actions" ref={actionsBox}>
        <button
          type="button"
          class="kavra-button kavra-button-quiet"
          aria-expanded={actions}
          aria-haspopup="true"
          onClick={() => setActions(!actions)}
        >
          <Icon name="ellipsis" />
          <span class="kavra-book-action-text">Book actions</span>
        </button>
        {actions && (
          <div class="kavra-book-actions-list" role="group" aria-label="Book actions">
            {book.file && (
              <button type="button" onClick={() => (setActions(false), saveOriginal(library, book.id))}>
                Save original file
              </button>
            )}
            <button type="button" onClick={() => (setActions(false), remove.ask())}>
              Remove book
            </button>
            {slots.openWindow && (
              <button type="button" onClick={() => (setActions(false), slots.openWindow?.(book.id))}>
                Open in new window
              </button>
            )}
          </div>
        )}
      </div>
      {remove.dialog}
    </header>
  );
}

function PaneView(props: {
  library: Library;
  pane: Pane;
  index: number;
  focused: boolean;
  slots: PaneSlots;
  /** Drawn at the end of the strip (the last pane's holds the library's import button). */
  stripEnd?: ComponentChildren;
}) {
  const { library, pane, index, focused, slots, stripEnd } = props;
  // Focus mode leaves the book's text alone on screen: its own pane without
  // the tab strip, and no other pane.
  const focusBook = library.focusReading.value;
  const inFocus = focusBook !== null && pane.active === focusBook;
  return (
    <section
      class={`kavra-reading-pane${focused ? ' kavra-reading-pane-focused' : ''}`}
      aria-label={`Reading pane ${index + 1}`}
      hidden={focusBook !== null && !inFocus}
      onFocusIn={() => {
        if (!focused) library.focusPane(index);
      }}
    >
      <div class="kavra-tab-strip" ref={slots.dragRegion} hidden={inFocus}>
        <div class="kavra-tab-list" role="tablist" aria-label={`Tabs of pane ${index + 1}`}>
          {pane.tabs.map((id) => {
            const label = tabLabel(library, id);
            const pinned = library.layout.value.pinned.includes(id);
            return (
              <div key={id} class={`kavra-tab${id === pane.active ? ' kavra-tab-active' : ''}`}>
                <button
                  type="button"
                  role="tab"
                  aria-selected={id === pane.active}
                  class="kavra-tab-button"
                  onClick={() => void library.focusTab(id)}
                  onKeyDown={(event) => {
                    if (event.key !== 'Delete' || event.ctrlKey || event.altKey || event.metaKey) return;
                    event.preventDefault();
                    void library.closeTab(id);
                  }}
                  // A book tab dragged out of the window opens in a window of its own.
                  draggable={!isPlaceholder(id) && !!slots.openWindow}
                  onDragStart={(event) => {
                    event.dataTransfer?.setData('text/plain', label);
                    if (event.dataTransfer) event.dataTransfer.effectAllowed = 'move';
                  }}
                  onDragEnd={(event) => {
                    const move = slots.moveToWindow ?? slots.openWindow;
                    if (move && !isPlaceholder(id) && endedOutside(event, window)) move(id);
                  }}
                  onContextMenu={(event) => {
                    if (!slots.onTabMenu || isPlaceholder(id)) return;
                    event.preventDefault();
                    slots.onTabMenu(id, event.currentTarget);
                  }}
                >
                  {pinned && <span class="kavra-tab-pin" aria-label="Pinned" />}
                  {label}
                </button>
                {/* A tab list holds tabs only: the keyboard closes a tab with
                    Delete (or Ctrl+W, or its menu), the pointer with this mark. */}
                <span
                  class="kavra-tab-close"
                  aria-hidden="true"
                  title={`Close tab ${label}`}
                  onClick={() => void library.closeTab(id)}
                >
                  ×
                </span>
              </div>
            );
          })}
        </div>
        <button type="button" class="kavra-tab-new" aria-label="New tab" onClick={() => library.newTab()}>
          +
        </button>
        {library.layout.value.panes.length > 1 && (
          <button
            type="button"
            class="kavra-button kavra-button-quiet"
            aria-label={`Close pane ${index + 1}`}
            title="Close pane"
            onClick={() => void library.closePane(index)}
          >
            <Icon name="square-x" /> <span class="kavra-strip-button-text">Close pane</span>
          </button>
        )}
        {library.layout.value.panes.length < MAX_PANES && index === library.layout.value.panes.length - 1 && (
          <button
            type="button"
            class="kavra-button kavra-button-quiet"
            title="Open new pane"
            onClick={() => library.openNewPane()}
          >
            <Icon name="columns" /> <span class="kavra-strip-button-text">Open new pane</span>
          </button>
        )}
        {stripEnd}
      </div>
      <div class="kavra-pane-body" role="tabpanel">
        {isPlaceholder(pane.active) ? (
          <CollectionView library={library} />
        ) : (
          <>
            {slots.renderBook ? (
              <>
                <BookHeader library={library} bookId={pane.active} slots={slots} />
                {slots.renderBook(pane.active, focused)}
              </>
            ) : (
              <BookReading
                key={pane.active}
                bookId={pane.active}
                active={focused}
                state={library.state}
                notebook={library.notebook}
                save={library.saveReading}
                registry={library.unsavedWork}
                jump={library.jumps.value.get(pane.active) ?? null}
                onJumpDone={() => library.jumpDone(pane.active)}
                onTextMenu={slots.onTextMenu}
                header={<BookHeader library={library} bookId={pane.active} slots={slots} />}
                dragRegion={slots.dragRegion}
                onFocusMode={(on) => library.setFocusReading(pane.active, on)}
              />
            )}
          </>
        )}
      </div>
    </section>
  );
}

export function ReadingPanes({
  library,
  slots,
  stripEnd,
}: {
  library: Library;
  slots: PaneSlots;
  stripEnd?: ComponentChildren;
}) {
  const layout = library.layout.value;
  return (
    <div class="kavra-reading-panes">
      {layout.panes.map((pane, index) => (
        <PaneView
          key={index}
          library={library}
          pane={pane}
          index={index}
          focused={index === layout.current}
          slots={slots}
          stripEnd={index === layout.panes.length - 1 ? stripEnd : undefined}
        />
      ))}
    </div>
  );
}
