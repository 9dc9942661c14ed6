// The author and series editor of the details sidebar. The values it opened
// with are the base of its save, so a change made in another window meanwhile
// is refused rather than overwritten.
import { useRef, useState } from 'preact/hooks';
import type { BookInfoBase, Library } from './controller';
import type { LibraryBook } from './model';

export const STILL_SAVING = 'Book information is still saving.';

interface Draft {
  author: string;
  name: string;
  position: string;
}

export function BookInfoEditor({ library, book }: { library: Library; book: LibraryBook }) {
  const [open, setOpen] = useState<{ base: BookInfoBase; initial: Draft } | null>(null);
  const [draft, setDraft] = useState<Draft>({ author: '', name: '', position: '' });
  const [error, setError] = useState('');
  const saving = useRef(false);

  const start = () => {
    const initial = { author: book.details.author, name: book.series.name, position: book.series.position };
    setOpen({ base: library.bookInfoBase(book.id), initial });
    setDraft(initial);
    setError('');
  };

  if (!open) {
    return (
      <button type="button" class="kavra-button kavra-button-quiet" onClick={start}>
        Edit author &amp; series
      </button>
    );
  }

  const unchanged =
    draft.author === open.initial.author &&
    draft.name === open.initial.name &&
    draft.position === open.initial.position;

  const save = async () => {
    if (saving.current) {
      setError(STILL_SAVING);
      return;
    }
    if (unchanged) {
      setOpen(null);
      return;
    }
    saving.current = true;
    try {
      await library.saveBookInfo(book.id, open.base, {
        author: draft.author,
        series: { name: draft.name, position: draft.position },
      });
      setOpen(null);
    } catch (failure) {
      const message =
        failure instanceof Error && failure.message ? failure.message : 'Could not save book information';
      setError(`${message} Your draft is still here.`);
    } finally {
      saving.current = false;
    }
  };

  const field = (key: keyof Draft) => ({
    value: draft[key],
    onInput: (event: Event) => setDraft({ ...draft, [key]: (event.currentTarget as HTMLInputElement).value }),
  });

  return (
    <form
      class="kavra-book-info"
      aria-label="Edit author & series"
      onSubmit={(event) => {
        event.preventDefault();
        void save();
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
      {error && (
        <p class="kavra-alert" role="alert">
          {error}
        </p>
      )}
      <div class="kavra-form-actions">
        <button type="submit" class="kavra-button">
          Save book information
        </button>
        <button type="button" class="kavra-button kavra-button-quiet" onClick={() => setOpen(null)}>
          Discard book information changes
        </button>
      </div>
    </form>
  );
}
