// The import queue of one window: batches from the file picker, drops and
// folder imports are checked, queued and imported one file at a time, front
// first. Failed files stay listed until skipped, retried or cleared; the
// library refuses to navigate while they remain.
import { signal, type ReadonlySignal } from '@preact/signals';
import { isBookFileName } from '../../formats/book-files';
import { importBook, ImportError, type ImportEnvironment, type ImportFile } from './import-book';
import { errorMessage, MSG } from '../../formats/messages';

export const MAX_BATCH_FILES = 1000;

export interface FailedImport {
  readonly key: number;
  readonly name: string;
  readonly message: string;
  readonly file: ImportFile;
}

export interface ImportProgress {
  /** The file being imported now. */
  readonly name: string;
  /** Files finished in this pass, imported or not. */
  readonly done: number;
  /** Files of this pass, finished, current and queued. */
  readonly total: number;
}

export interface ImportQueueView {
  readonly running: boolean;
  /** The status line: "Importing {name}…", then the pass summary. */
  readonly status: string;
  readonly progress: ImportProgress | null;
  readonly queued: number;
  readonly failed: readonly FailedImport[];
  /** The last failure of a batch or pass, shown as the failure area's heading. */
  readonly error: string;
  /** Files of the latest batch of chosen or dropped files that are not books, left out. */
  readonly notBooks: readonly string[];
}

export interface PassSummary {
  readonly imported: number;
  readonly duplicates: number;
  readonly failed: number;
  readonly status: string;
}

export interface QueueEnvironment extends ImportEnvironment {
  /** False until the library has its first state. */
  ready(): boolean;
  /** Stores `read.importFolder`. */
  setImportFolder(name: string): void | Promise<void>;
}

const IDLE: ImportQueueView = Object.freeze({
  running: false,
  status: '',
  progress: null,
  queued: 0,
  failed: Object.freeze([]) as readonly FailedImport[],
  error: '',
  notBooks: Object.freeze([]) as readonly string[],
});

export function passStatus(imported: number, duplicates: number, failed: number): string {
  let text = `${imported} ${imported === 1 ? 'book' : 'books'} imported`;
  if (duplicates > 0) text += ` · ${duplicates} already in your library`;
  if (failed > 0) text += ` · ${failed} could not be imported`;
  return `${text}.`;
}

export function batchFailureText(failed: number): string {
  return `${failed} ${failed === 1 ? 'book could' : 'books could'} not be imported. The other books in this batch were processed.`;
}

/** The folder a folder picker's files came from. */
export function folderNameOf(files: readonly ImportFile[]): string {
  for (const file of files) {
    const first = file.webkitRelativePath?.split('/')[0];
    if (first && file.webkitRelativePath?.includes('/')) return first;
  }
  return 'Selected folder';
}

export const FOLDER_IMPORT_RUNNING = 'Importing books from your folder…';
/** Names of left-out files a folder's status line shows before it only counts the rest. */
const LEFT_OUT_NAMED = 5;

/**
 * The settings page's line after a folder import: the folder, the batch's
 * count ("2 books imported."), the files left out for not being books, by
 * name, and where the books are now.
 */
export function folderImportedText(
  name: string,
  summary?: PassSummary,
  leftOut: readonly string[] = [],
): string {
  let text = `Folder imported: ${name}.`;
  if (summary) text += ` ${summary.status}`;
  if (leftOut.length > 0) {
    const named = leftOut.slice(0, LEFT_OUT_NAMED).join(', ');
    const more = leftOut.length - LEFT_OUT_NAMED;
    text += ` Left out, not books: ${named}${more > 0 ? ` and ${more} more` : ''}.`;
  }
  return `${text} Books are now in All books.`;
}

interface Entry {
  key: number;
  file: ImportFile;
}

export class ImportQueue {
  readonly #view = signal<ImportQueueView>(IDLE);
  readonly #env: QueueEnvironment;
  #queue: Entry[] = [];
  #failed: FailedImport[] = [];
  #pass: Promise<PassSummary> | null = null;
  #nextKey = 1;

  constructor(env: QueueEnvironment) {
    this.#env = env;
  }

  get view(): ReadonlySignal<ImportQueueView> {
    return this.#view;
  }

  /**
   * Takes a batch. Resolves with the summary of the pass that imported it;
   * rejects with the batch's refusal, or with the failure sentence when any
   * file of the pass failed.
   */
  importFiles(files: readonly ImportFile[], folderName?: string): Promise<PassSummary> {
    // A folder holds all sorts of files, but a file chosen or dropped on
    // purpose that is not a book is named, never left out in silence.
    let notBooks: readonly string[] | undefined;
    try {
      if (!this.#env.ready()) throw new ImportError(MSG.notReady);
      if (files.length > MAX_BATCH_FILES) throw new ImportError(MSG.tooMany);
      const books = files.filter((file) => isBookFileName(file.name));
      notBooks = Object.freeze(
        folderName === undefined
          ? files.filter((file) => !isBookFileName(file.name)).map((file) => file.name)
          : [],
      );
      if (books.length === 0) throw new ImportError(MSG.noneSupported);
      if (folderName !== undefined) {
        // A preference that fails to store must not cost the user the import.
        void Promise.resolve()
          .then(() => this.#env.setImportFolder(folderName))
          .catch(() => undefined);
      }
      for (const file of books) this.#queue.push({ key: this.#nextKey++, file });
      this.#update({ progress: this.#progressNow(), notBooks });
    } catch (error) {
      this.#update({ error: errorMessage(error, MSG.couldNotImport), ...(notBooks && { notBooks }) });
      return Promise.reject(error);
    }
    return this.#run();
  }

  /** Puts every failed file back at the front of the queue and runs it. */
  retry(): Promise<PassSummary> {
    const again = this.#failed.map(({ key, file }) => ({ key, file }));
    this.#failed = [];
    this.#queue.unshift(...again);
    this.#update({ error: '', progress: this.#progressNow() });
    return this.#run();
  }

  skip(key: number): void {
    this.#failed = this.#failed.filter((entry) => entry.key !== key);
    this.#update({});
  }

  /** Empties the queue and the failed list; a file already importing finishes. */
  clear(): void {
    this.#queue = [];
    this.#failed = [];
    this.#update({ error: '' });
  }

  dismiss(): void {
    this.#update({ error: '' });
  }

  /** Resolves once no pass is running (whatever its outcome). */
  async idle(): Promise<void> {
    while (this.#pass) await this.#pass.catch(() => undefined);
  }

  /** The refusal a navigation meets while files wait or failed, else null. */
  pendingMessage(): string | null {
    return this.#queue.length > 0 || this.#failed.length > 0 ? MSG.pendingBlocks : null;
  }

  /** Progress with the total grown by files queued since the current file began. */
  #progressNow(): ImportProgress | null {
    const current = this.#view.peek().progress;
    return current && { ...current, total: current.done + 1 + this.#queue.length };
  }

  #update(patch: Partial<ImportQueueView>): void {
    this.#view.value = {
      ...this.#view.peek(),
      queued: this.#queue.length,
      failed: Object.freeze([...this.#failed]),
      ...patch,
    };
  }

  #run(): Promise<PassSummary> {
    if (this.#pass) return this.#pass;
    const pass = this.#runPass().finally(() => {
      this.#pass = null;
      this.#update({ running: false, progress: null });
    });
    this.#pass = pass;
    return pass;
  }

  async #runPass(): Promise<PassSummary> {
    let imported = 0;
    let duplicates = 0;
    let failed = 0;
    let done = 0;
    this.#update({ running: true });
    for (let entry = this.#queue.shift(); entry; entry = this.#queue.shift()) {
      const { name } = entry.file;
      this.#update({
        status: `Importing ${name}…`,
        progress: { name, done, total: done + 1 + this.#queue.length },
      });
      try {
        const outcome = await importBook(entry.file, this.#env);
        if (outcome.kind === 'duplicate') duplicates += 1;
        else imported += 1;
      } catch (error) {
        failed += 1;
        this.#failed.push({
          key: entry.key,
          name,
          file: entry.file,
          message: errorMessage(error, MSG.couldNotImport),
        });
      }
      done += 1;
    }
    const status = passStatus(imported, duplicates, failed);
    const summary = { imported, duplicates, failed, status };
    if (failed > 0) {
      const sentence = batchFailureText(failed);
      this.#update({ status, error: sentence, progress: null });
      throw new ImportError(sentence);
    }
    this.#update({ status, progress: null });
    return summary;
  }
}
