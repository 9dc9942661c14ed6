// "Remove book?": a modal confirmation; Escape and Cancel keep the book.
import { useEffect, useRef } from 'preact/hooks';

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
