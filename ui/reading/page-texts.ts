// Page texts of a PDF for in-book search: the `str` of every text item of a
// page joined without separators. Texts are kept for the life of the view
// while the cache holds fewer than 32,000,000 characters; a page of more
// than 2,000,000 characters fails the search.

import { foldText, type Folded } from './find';

export const PAGE_TEXT_LIMIT = 2_000_000;
export const PAGE_CACHE_LIMIT = 32_000_000;
export const PAGE_TOO_LONG = 'This PDF page has too much text to search';
/** Pages asked for ahead of the one searched, so the worker is never idle waiting for the next request. */
export const READ_AHEAD = 8;

interface TextChunk {
  items: ReadonlyArray<object>;
}

/** The text of one page from its text content. */
export function pageTextOf(content: TextChunk): string {
  let text = '';
  for (const item of content.items) if ('str' in item && typeof item.str === 'string') text += item.str;
  return text;
}

/**
 * A page's text read straight from the worker's stream of text-content
 * chunks: the same items in the same order as the whole text content, without
 * gathering them into one list first. A page already over the limit is not
 * read further.
 */
export async function streamedPageText(stream: ReadableStream<TextChunk>): Promise<string> {
  const reader = stream.getReader();
  let text = '';
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return text;
      text += pageTextOf(value);
      if (text.length > PAGE_TEXT_LIMIT) {
        await reader.cancel();
        return text;
      }
    }
  } finally {
    reader.releaseLock();
  }
}

interface Cached {
  text: string;
  folded?: Folded;
}

export class PageTexts {
  private readonly cache = new Map<number, Cached>();
  private readonly loading = new Map<number, Promise<string>>();
  private chars = 0;
  private closed = false;

  constructor(
    private readonly load: (page: number) => Promise<string>,
    private readonly pages: number,
  ) {}

  /** Characters held by the cache. */
  get cachedChars(): number {
    return this.chars;
  }

  private start(page: number): Promise<string> {
    let pending = this.loading.get(page);
    if (!pending) {
      pending = this.load(page);
      // A page read ahead may never be asked for (the search was replaced).
      pending.catch(() => undefined);
      this.loading.set(page, pending);
    }
    return pending;
  }

  /** The page's text; rejects with the page-size sentence for an oversized page. */
  async text(page: number, readAhead = true): Promise<string> {
    const cached = this.cache.get(page);
    if (cached) return cached.text;
    const pending = this.start(page);
    if (readAhead) {
      for (let next = page + 1; next <= Math.min(this.pages, page + READ_AHEAD); next++) {
        if (!this.cache.has(next)) this.start(next);
      }
    }
    let text: string;
    try {
      text = await pending;
    } finally {
      // Read once: from now on the page comes from the cache, or is read again.
      if (this.loading.get(page) === pending) this.loading.delete(page);
    }
    if (text.length > PAGE_TEXT_LIMIT) throw new Error(PAGE_TOO_LONG);
    if (!this.closed && !this.cache.has(page) && this.chars + text.length < PAGE_CACHE_LIMIT) {
      this.cache.set(page, { text });
      this.chars += text.length;
    }
    return text;
  }

  /**
   * Reads the pages in order in the background, `READ_AHEAD` at a time, while
   * the reader is about to search: the worker's text extraction is what a
   * search over a long PDF waits on, and this lets it run while the query is
   * typed. Stops once every page is read, the cache is full, the texts are
   * dropped or the returned stop is called. A search meanwhile shares the
   * pages already asked for.
   */
  prefetch(): () => void {
    let stopped = false;
    let next = 1;
    let active = 0;
    const pump = () => {
      while (!stopped && !this.closed && active < READ_AHEAD && next <= this.pages) {
        const page = next++;
        if (this.cache.has(page)) continue;
        active++;
        void this.text(page, false)
          .then(
            () => {
              // A page that found no room: the cache is full, later pages would not be kept either.
              if (!this.cache.has(page)) stopped = true;
            },
            () => undefined,
          )
          .finally(() => {
            active--;
            pump();
          });
      }
    };
    pump();
    return () => {
      stopped = true;
    };
  }

  /** The folded text, kept beside a cached page's text. */
  folded(page: number, text: string): Folded {
    const cached = this.cache.get(page);
    if (cached?.text !== text) return foldText(text);
    cached.folded ??= foldText(text);
    return cached.folded;
  }

  /** Drops every text (the view closed). */
  clear(): void {
    this.closed = true;
    this.cache.clear();
    this.loading.clear();
    this.chars = 0;
  }
}
