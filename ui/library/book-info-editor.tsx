// The author and series editor of the details sidebar. The values it opened
// with are the base of its save, so a change made in another window meanwhile
// is refused rather than overwritten.
import { useEffect, useState } from 'preact/hooks';
import { createBookInfoWork, type BookInfoDraft, type BookInfoWork } from './book-info-work';
import type { Library } from './controller';
import type { LibraryBook } from './model';

export function BookInfoEditor({ library, book }: { library: Library; book: LibraryBook }) {
  const [work, setWork] = useState<BookInfoWork | null>(null);
  const [draft, setDraft] = useState<BookInfoDraft>({ author: '', name: '', position: '' });

  // Leaving the screen keeps unsaved work listed, so nothing typed is lost.
  useEffect(() => () => work?.close(), [work]);

  if (!work) {
    const start = () => {
      const initial = { author: book.details.author, name: book.series.name, position: book.series.position };
      setDraft(initial);
      setWork(
        createBookInfoWork({
          library,
          bookId: book.id,
          bookTitle: book.title,
          base: library.bookInfoBase(book.id),
          initial,
          registry: library.unsavedWork,
          onDone: () => setWork(null),
        }),
      );
    };
    return (
      <button type="button" class="kavra-button kavra-button-quiet" onClick={start}>
        Edit author &amp; series
      </button>
    );
  }

  const field = (key: keyof BookInfoDraft) => ({
    value: draft[key],
    onInput: (event: Event) => {
      const next = { ...draft, [key]: (event.currentTarget as HTMLInputElement).value };
      setDraft(next);
      work.update(next);
    },
  });

  return (
    <form
      class="kavra-book-info"
      aria-label="Edit author & series"
      onSubmit={(event) => {
        event.preventDefault();
        // A refusal stays in the editor's error line.
        work.save().catch(() => undefined);
      }}
    >
      <label>
        Author
        <input class="kavra-input" maxLength={300} {...field('author')} />
      </label>
      <label>
        Series name
        <input class="kavra-input" maxLength={200} {...field('name')} />
      </label>
      <label>
        Number in series
        <input class="kavra-input" maxLength={8} inputMode="decimal" {...field('position')} />
      </label>
      <p class="kavra-note">
        These are local library labels. The imported file and its embedded metadata stay unchanged.
      </p>
      {work.error.value && (
        <p class="kavra-alert" role="alert">
          {work.error.value}
        </p>
      )}
      <div class="kavra-form-actions">
        <button type="submit" class="kavra-button">
          Save book information
        </button>
        <button type="button" class="kavra-button kavra-button-quiet" onClick={() => work.discard()}>
          Discard book information changes
        </button>
      </div>
    </form>
  );
}
