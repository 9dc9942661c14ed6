// The book details sidebar ("More info"): what the library knows of a book,
// the author and series editor, and the book's actions.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { bookmarkActionText } from './bookmarks';
import type { Library } from './controller';
import type { LibraryBook } from './model';
import {
  countLabel,
  detailsPositionText,
  displayTitle,
  fileSizeText,
  formatBadge,
  readActionText,
  sectionCount,
  seriesText,
  sourceWorthShowing,
  stampText,
} from './texts';
import { BookInfoEditor } from './book-info-editor';
import { saveFile, saveOutcomeText } from '../kit/download';
import { useRemoveBook } from './remove-book-dialog';
import { BookCover } from './book-cover';
import { Icon } from '../kit/icons';
import './book-details.css';

/** Saves the book's stored file where the user chooses; the status line says where it went. */
export function saveOriginal(library: Library, bookId: string): void {
  try {
    const file = library.originalFile(bookId);
    library.showNotice('');
    void saveFile([file.bytes], file.name, file.mime).then((outcome) =>
      library.showNotice(saveOutcomeText(outcome, file.name)),
    );
  } catch (error) {
    library.showAlert(error instanceof Error ? error.message : String(error));
  }
}

function Row({ label, children, title }: { label: string; children: ComponentChildren; title?: string }) {
  return (
    <>
      <dt>{label}</dt>
      <dd title={title}>{children}</dd>
    </>
  );
}

/** Bookmarks the book, or removes its bookmark; pressed while it is bookmarked. */
/** `icon` draws the bookmark icon before the words (the reading bar shows only the icon). */
export function BookmarkButton({
  library,
  book,
  icon,
}: {
  library: Library;
  book: LibraryBook;
  icon?: boolean;
}) {
  return (
    <button
      type="button"
      class="kavra-button kavra-button-quiet"
      aria-pressed={book.bookmarked}
      onClick={() => void library.toggleBookmark(book.id)}
    >
      {icon && <Icon name="bookmark" />}
      <span class="kavra-book-action-text">{bookmarkActionText(book.bookmarked)}</span>
    </button>
  );
}

function About({ book }: { book: LibraryBook }) {
  const count = sectionCount(book);
  const size = book.file ? fileSizeText(book.file.size) : null;
  return (
    <dl class="kavra-details-list">
      <Row label="Format">{formatBadge(book)}</Row>
      {count && <Row label={countLabel(book.format)}>{count}</Row>}
      {book.details.author && <Row label="Author">{book.details.author}</Row>}
      {book.details.tags && <Row label="Tags">{book.details.tags}</Row>}
      {sourceWorthShowing(book) && <Row label="Source / reference">{book.details.source}</Row>}
      {book.file && size ? (
        <>
          <Row label="Imported">{stampText(book.file.added)}</Row>
          <Row label="Original file">{book.file.name}</Row>
          <Row label="File size" title={size.tooltip}>
            {size.text}
          </Row>
        </>
      ) : (
        <Row label="Added to library">{stampText(book.created)}</Row>
      )}
      <Row label="Last updated">{stampText(book.updated)}</Row>
      <Row label="Reading status">{book.details.status || 'To read'}</Row>
      <Row label="Position">{detailsPositionText(book)}</Row>
      <Row label="Saved places">{book.reading?.places ?? 0}</Row>
      <Row label="Highlights">{book.reading?.highlights ?? 0}</Row>
    </dl>
  );
}

export function BookDetails({ library, bookId }: { library: Library; bookId: string }) {
  const book = library.bookById(bookId);
  const remove = useRemoveBook(library, bookId);
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => heading.current?.focus(), [bookId]);
  if (!book) return null;
  const title = displayTitle(book);
  const series = seriesText(book);

  return (
    <aside class="kavra-details" aria-label="Book details">
      <header class="kavra-details-head">
        <span class="kavra-format-badge">{formatBadge(book)}</span>
        <h2 class="kavra-details-title" tabIndex={-1} ref={heading}>
          {title}
        </h2>
        <p class="kavra-details-author">{book.details.author || 'Unknown author'}</p>
        {series && <p class="kavra-details-series">{series}</p>}
        <button
          type="button"
          class="kavra-icon-button kavra-details-close"
          aria-label="Close book details"
          onClick={() => library.closeDetails()}
        >
          ×
        </button>
      </header>
      <BookCover book={book} store={library.covers} size="details" />
      <button
        type="button"
        class="kavra-button kavra-button-primary"
        onClick={() => void library.openBook(book.id)}
      >
        {readActionText(book)}
      </button>
      <h3 class="kavra-details-section">About this book</h3>
      <About book={book} />
      <BookInfoEditor library={library} book={book} />
      <div class="kavra-details-actions">
        {book.file && (
          <button
            type="button"
            class="kavra-button kavra-button-quiet"
            onClick={() => saveOriginal(library, book.id)}
          >
            Save original file
          </button>
        )}
        <BookmarkButton library={library} book={book} />
        <button type="button" class="kavra-button kavra-button-danger" onClick={remove.ask}>
          Remove book
        </button>
      </div>
      {remove.dialog}
    </aside>
  );
}
