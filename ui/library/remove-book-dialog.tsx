// "Remove book?": a modal confirmation; Escape and Cancel keep the book.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Library } from './controller';
import { displayTitle } from './texts';

export function RemoveBookDialog(props: { title: string; onCancel: () => void; onConfirm: () => void }) {
  const dialog = useRef<HTMLDialogElement>(null);
  useEffect(() => {
    const element = dialog.current;
    if (element && !element.open) element.showModal();
    return () => element?.close();
  }, []);
  return (
    <dialog
      ref={dialog}
      class="kavra-dialog"
      aria-labelledby="kavra-remove-book-title"
      onCancel={(event) => {
        event.preventDefault();
        props.onCancel();
      }}
    >
      <h2 id="kavra-remove-book-title">Remove book?</h2>
      <p>
        Remove “{props.title}” and its imported copy from this library? The original file on your computer is
        kept.
      </p>
      <div class="kavra-dialog-actions">
        <button type="button" class="kavra-button kavra-button-quiet" onClick={props.onCancel}>
          Cancel
        </button>
        <button type="button" class="kavra-button kavra-button-danger" onClick={props.onConfirm}>
          Remove book
        </button>
      </div>
    </dialog>
  );
}

/**
 * The confirmation step of a "Remove book" control: `ask` opens the dialog,
 * `dialog` is what to render (nothing until asked); confirming removes the book.
 */
export function useRemoveBook(library: Library, bookId: string) {
  const [asking, setAsking] = useState(false);
  // A lock dismisses the question as cancelled.
  const dismissed = library.dialogsDismissed.value;
  const [seen, setSeen] = useState(dismissed);
  if (seen !== dismissed) {
    setSeen(dismissed);
    if (asking) setAsking(false);
  }
  const book = asking ? library.bookById(bookId) : undefined;
  const dialog = book ? (
    <RemoveBookDialog
      title={displayTitle(book)}
      onCancel={() => setAsking(false)}
      onConfirm={() => {
        setAsking(false);
        void library.removeBook(book.id);
      }}
    />
  ) : null;
  return { ask: () => setAsking(true), dialog };
}
