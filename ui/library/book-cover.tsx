// A book's cover as the library shows it: its own picture once the thumbnail
// is made, else a cover drawn from its title and author (also while the
// picture is on its way, so the grid never jumps).
import { useEffect, useState } from 'preact/hooks';
import type { ReadonlySignal } from '@preact/signals';
import type { CoverState, CoverStore } from './covers';
import type { LibraryBook } from './model';
import { bylineText, displayTitle } from './texts';
import './book-cover.css';

export type CoverSize = 'row' | 'grid' | 'details';

function useCover(store: CoverStore | undefined, book: LibraryBook): CoverState | undefined {
  const [state, setState] = useState<ReadonlySignal<CoverState> | null>(null);
  const file = book.file;
  useEffect(() => {
    if (!store || !file) {
      setState(null);
      return;
    }
    const handle = store.use(file);
    setState(handle.state);
    return handle.release;
  }, [store, file?.id]);
  // Reading the signal here re-renders the cover when its thumbnail arrives.
  return state?.value;
}

/** A hue of its own for each title, so drawn covers are told apart at a glance. */
export function coverHue(title: string): number {
  let hash = 0;
  for (const char of title) hash = (hash * 31 + (char.codePointAt(0) ?? 0)) >>> 0;
  return hash % 360;
}

export function BookCover(props: { book: LibraryBook; store?: CoverStore; size: CoverSize }) {
  const { book, size } = props;
  const state = useCover(props.store, book);
  const title = displayTitle(book);
  const className = `kavra-cover kavra-cover-${size}`;
  if (state?.status === 'ready') {
    // The row or card around it names the book; the details give the picture its own name.
    return (
      <img
        class={className}
        src={state.url}
        alt={size === 'details' ? `Cover of ${title}` : ''}
        decoding="async"
        draggable={false}
      />
    );
  }
  return (
    <div
      class={`${className} kavra-cover-drawn`}
      // A book with a file is "idle" until its cover is asked for: "none" is said only once known.
      data-cover={state?.status ?? (props.store && book.file ? 'idle' : 'none')}
      style={{ '--cover-hue': String(coverHue(title)) }}
      role={size === 'details' ? 'img' : undefined}
      aria-label={size === 'details' ? `Cover of ${title}` : undefined}
      aria-hidden={size === 'details' ? undefined : 'true'}
    >
      {size !== 'row' && (
        <>
          <span class="kavra-cover-title">{title}</span>
          <span class="kavra-cover-author">{bylineText(book)}</span>
        </>
      )}
    </div>
  );
}
