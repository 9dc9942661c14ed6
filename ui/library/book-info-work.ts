// The author and series editor's unsaved work. While its draft differs from
// what it opened with, it is listed in the unsaved-work registry as "Book
// information", so the library saves it before any navigation and a lock
// waits for it; it stays listed if the sidebar closes before it is saved.
import { signal } from '@preact/signals';
import type { UnsavedWork, UnsavedWorkRegistry } from '../reading/unsaved';
import { saveFile } from '../kit/download';
import type { BookInfoBase, Library } from './controller';

export const STILL_SAVING = 'Book information is still saving.';
export const BOOK_INFO_TITLE = 'Book information';
export const BOOK_INFO_RECOVERY_FILE = 'kavra-book-information-recovery.json';

export interface BookInfoDraft {
  author: string;
  name: string;
  position: string;
}

function same(a: BookInfoDraft, b: BookInfoDraft): boolean {
  return a.author === b.author && a.name === b.name && a.position === b.position;
}

export interface BookInfoWorkOptions {
  library: Pick<Library, 'saveBookInfo'>;
  bookId: string;
  bookTitle: string;
  base: BookInfoBase;
  initial: BookInfoDraft;
  registry?: UnsavedWorkRegistry;
  /** The editor is done with: saved or discarded. */
  onDone: () => void;
}

export function createBookInfoWork(options: BookInfoWorkOptions) {
  const dirty = signal(false);
  const error = signal('');
  const closed = signal(false);
  let draft = options.initial;
  let running: Promise<void> | null = null;
  let listed = false;

  const list = () => {
    const want = dirty.peek();
    if (want && !listed) options.registry?.add(entry);
    if (!want && listed) options.registry?.remove(entry);
    listed = want;
  };

  const finish = () => {
    dirty.value = false;
    list();
    options.onDone();
  };

  async function save(): Promise<void> {
    if (running) {
      error.value = STILL_SAVING;
      throw new Error(STILL_SAVING);
    }
    if (!dirty.peek()) {
      finish();
      return;
    }
    const saving = draft;
    running = options.library
      .saveBookInfo(options.bookId, options.base, {
        author: saving.author,
        series: { name: saving.name, position: saving.position },
      })
      .then(
        () => {
          error.value = '';
          finish();
        },
        (failure: unknown) => {
          const message =
            failure instanceof Error && failure.message ? failure.message : 'Could not save book information';
          error.value = `${message} Your draft is still here.`;
          throw new Error(error.value, { cause: failure });
        },
      )
      .finally(() => {
        running = null;
      });
    return running;
  }

  const entry: UnsavedWork = {
    title: BOOK_INFO_TITLE,
    dirty,
    error,
    closed,
    save,
    discard: async () => finish(),
    download: () =>
      saveFile(
        [JSON.stringify({ version: 1, book: options.bookTitle, id: options.bookId, ...draft }, null, 2)],
        BOOK_INFO_RECOVERY_FILE,
        'application/json',
      ),
  };

  return {
    entry,
    error,
    get draft(): BookInfoDraft {
      return draft;
    },
    update(next: BookInfoDraft): void {
      draft = next;
      dirty.value = !same(next, options.initial);
      list();
    },
    save,
    discard: () => finish(),
    /** The editor left the screen; unsaved work stays listed until saved or discarded. */
    close(): void {
      closed.value = true;
    },
  };
}

export type BookInfoWork = ReturnType<typeof createBookInfoWork>;
