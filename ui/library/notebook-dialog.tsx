// "Annotation notebook": searches the saved passages and notes of every book
// and opens the book at the one chosen.
import { useEffect, useRef, useState } from 'preact/hooks';
import { closeOnEscape } from '../kit/focus-trap';
import type { Library } from './controller';
import {
  NOTEBOOK_QUERY_LIMIT,
  NOTEBOOK_SEARCH,
  NOTEBOOK_TITLE,
  notebookCountText,
  notebookRowTitle,
  searchNotebook,
} from './notebook';
import './notebook-dialog.css';

export function NotebookDialog({ library }: { library: Library }) {
  const dialog = useRef<HTMLDialogElement>(null);
  const [query, setQuery] = useState('');
  const [problem, setProblem] = useState('');
  const [opening, setOpening] = useState(false);
  useEffect(() => {
    const element = dialog.current;
    if (element && !element.open) element.showModal();
    return () => element?.close();
  }, []);
  const result = searchNotebook(library.notebookIndex.value, query);

  const open = async (bookId: string, markId: string) => {
    setOpening(true);
    setProblem('');
    const refusal = await library.openPassage(bookId, markId);
    setOpening(false);
    if (refusal) setProblem(refusal);
  };

  return (
    <dialog
      ref={dialog}
      class="kavra-dialog kavra-notebook"
      aria-labelledby="kavra-notebook-title"
      onKeyDown={closeOnEscape(() => library.closeNotebook())}
      onCancel={(event) => {
        event.preventDefault();
        library.closeNotebook();
      }}
    >
      <header class="kavra-notebook-head">
        <h2 id="kavra-notebook-title">{NOTEBOOK_TITLE}</h2>
        <button
          type="button"
          class="kavra-icon-button"
          aria-label={`Close ${NOTEBOOK_TITLE}`}
          onClick={() => library.closeNotebook()}
        >
          ×
        </button>
      </header>
      <input
        class="kavra-input kavra-notebook-search"
        type="search"
        aria-label={NOTEBOOK_SEARCH}
        placeholder={NOTEBOOK_SEARCH}
        maxLength={NOTEBOOK_QUERY_LIMIT}
        value={query}
        onInput={(event) => {
          setQuery(event.currentTarget.value);
          setProblem('');
        }}
      />
      <p class="kavra-notebook-count" role="status">
        {notebookCountText(result)}
      </p>
      {problem && (
        <p class="kavra-alert" role="alert">
          {problem}
        </p>
      )}
      <ol class="kavra-notebook-rows" aria-label="Saved passages">
        {/* Rows are keyed by place, so a keystroke rewrites the texts of the
            rows on show instead of building a hundred new ones. */}
        {result.rows.map((entry, place) => (
          <li key={place} class="kavra-notebook-row">
            <p class="kavra-notebook-row-title">{notebookRowTitle(entry)}</p>
            <p class="kavra-notebook-quote">{entry.mark.quote ?? entry.mark.label}</p>
            {entry.mark.note && <p class="kavra-notebook-note">{entry.mark.note}</p>}
            <button
              type="button"
              class="kavra-button kavra-button-quiet"
              disabled={opening}
              onClick={() => void open(entry.bookId, entry.mark.id)}
            >
              Open original passage
            </button>
          </li>
        ))}
      </ol>
    </dialog>
  );
}
