// The library's cover thumbnails: made on demand for the books on screen,
// held only in memory as data URLs of small JPEGs, and dropped when the
// library closes. Nothing derived from a book is written anywhere.

import { signal, type ReadonlySignal, type Signal } from '@preact/signals';
import { extensionOf } from '../formats/book-files';
import type { CoverBox, CoverFile, CoverMaker } from '../formats/covers';

export type CoverState =
  | { status: 'idle' }
  | { status: 'loading' }
  /** The book has no cover picture that can be read: a drawn cover stands in. */
  | { status: 'none' }
  | { status: 'ready'; url: string; bytes: number };

/** Thumbnails are made for this box (device pixels): a grid cover on a high-density screen. */
export const COVER_BOX: CoverBox = { width: 256, height: 384 };
/** Past this, thumbnails of books no longer on screen are let go (the budget is 64 MiB). */
export const COVER_MEMORY_LIMIT = 48 * 1024 * 1024;

interface Entry {
  state: Signal<CoverState>;
  /** Views showing it now; a shown cover is never let go. */
  users: number;
  /** Of those, the views whose cover is inside the window now: its thumbnail goes first. */
  onScreen: number;
  abort: AbortController | null;
}

/** A view's hold on one cover. */
export interface CoverHandle {
  state: ReadonlySignal<CoverState>;
  /**
   * Says whether the view's cover is inside the window. The thumbnail is asked
   * for at the first word: on screen it goes before every cover off screen.
   */
  seen(onScreen: boolean): void;
  /** The view is gone: a thumbnail still queued for nobody else is not made. */
  release(): void;
}

export interface CoverStoreOptions {
  maker: CoverMaker;
  /** The stored file's Base64 by attachment id, read when a thumbnail is made. */
  fileData(id: string): string | undefined;
  limit?: number;
}

export interface CoverStore {
  /**
   * The cover of a stored file, made once a view says where it is (`seen`);
   * `release` when the view goes, so that a cover still queued for a book
   * scrolled past is not made.
   */
  use(file: { id: string; name: string }): CoverHandle;
  /** Gets the cover makers ready for the kinds of these files, before their covers are asked for. */
  prepare(files: readonly { name: string }[]): void;
  /** The bytes the thumbnails take now. */
  memory(): number;
  /** Lets every thumbnail go and ends the cover workers. */
  dispose(): void;
}

export function createCoverStore(options: CoverStoreOptions): CoverStore {
  const limit = options.limit ?? COVER_MEMORY_LIMIT;
  // Map order is the order of last use: the first entries are let go first.
  const entries = new Map<string, Entry>();
  let held = 0;
  let disposed = false;

  const forget = (id: string, entry: Entry) => {
    const state = entry.state.peek();
    if (state.status === 'ready') held -= state.bytes;
    entry.abort?.abort();
    entries.delete(id);
    entry.state.value = { status: 'idle' };
  };

  const trim = () => {
    for (const [id, entry] of entries) {
      if (held <= limit) return;
      if (entry.users === 0 && entry.state.peek().status === 'ready') forget(id, entry);
    }
  };

  const start = (file: { id: string; name: string }, entry: Entry) => {
    const data = options.fileData(file.id);
    if (!data) {
      entry.state.value = { status: 'none' };
      return;
    }
    const abort = new AbortController();
    entry.abort = abort;
    entry.state.value = { status: 'loading' };
    const source: CoverFile = { name: file.name, data };
    const rank = () => (entry.onScreen > 0 ? 0 : 1);
    void options.maker.make(source, COVER_BOX, { signal: abort.signal, rank }).then((url) => {
      if (entry.abort !== abort || disposed) return;
      entry.abort = null;
      if (url) {
        held += url.length;
        entry.state.value = { status: 'ready', url, bytes: url.length };
        trim();
      } else if (abort.signal.aborted) {
        // Dropped before it started, as nobody showed it any more.
        if (entry.users > 0) start(file, entry);
        else {
          if (entries.get(file.id) === entry) entries.delete(file.id);
          entry.state.value = { status: 'idle' };
        }
      } else entry.state.value = { status: 'none' };
    });
  };

  return {
    use(file) {
      let entry = entries.get(file.id);
      if (entry) entries.delete(file.id);
      else entry = { state: signal<CoverState>({ status: 'idle' }), users: 0, onScreen: 0, abort: null };
      entries.set(file.id, entry);
      const owned = entry;
      owned.users += 1;
      let released = false;
      let shown = false;
      return {
        state: owned.state,
        seen: (onScreen) => {
          if (released) return;
          if (onScreen !== shown) owned.onScreen += onScreen ? 1 : -1;
          shown = onScreen;
          if (!disposed && owned.state.peek().status === 'idle') start(file, owned);
        },
        release: () => {
          if (released) return;
          released = true;
          owned.users -= 1;
          if (shown) owned.onScreen -= 1;
          // Nobody waits for it any more: a job not yet started is dropped.
          if (owned.users === 0 && owned.state.peek().status === 'loading') owned.abort?.abort();
        },
      };
    },
    prepare(files) {
      if (disposed) return;
      for (const extension of new Set(files.map((file) => extensionOf(file.name))))
        options.maker.prepare(extension);
    },
    memory: () => held,
    dispose() {
      disposed = true;
      for (const [id, entry] of [...entries]) forget(id, entry);
      options.maker.dispose();
    },
  };
}
