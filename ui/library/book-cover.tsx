// A book's cover as the library shows it: its own picture once the thumbnail
// is made, else a cover drawn from its title and author (also while the
// picture is on its way, so the grid never jumps).
import { useEffect, useRef, useState } from 'preact/hooks';
import type { RefObject } from 'preact';
import type { CoverHandle, CoverState, CoverStore } from './covers';
import type { LibraryBook } from './model';
import { bylineText, displayTitle } from './texts';
import './book-cover.css';

export type CoverSize = 'row' | 'grid' | 'details';

/** One watcher for every cover in the window: each element's callback by element. */
const onScreenCallbacks = new WeakMap<Element, (onScreen: boolean) => void>();
let onScreenWatcher: IntersectionObserver | null = null;

/** Tells `seen` whenever `element` comes into or leaves the window; gives the way to stop. */
function watchOnScreen(element: Element, seen: (onScreen: boolean) => void): () => void {
  if (typeof IntersectionObserver !== 'function') {
    seen(true);
    return () => undefined;
  }
  onScreenWatcher ??= new IntersectionObserver((entries) => {
    for (const entry of entries) onScreenCallbacks.get(entry.target)?.(entry.isIntersecting);
  });
  onScreenCallbacks.set(element, seen);
  onScreenWatcher.observe(element);
  return () => {
    onScreenCallbacks.delete(element);
    onScreenWatcher?.unobserve(element);
  };
}

function useCover(
  store: CoverStore | undefined,
  book: LibraryBook,
  element: RefObject<HTMLElement | null>,
): CoverState | undefined {
  const [handle, setHandle] = useState<CoverHandle | null>(null);
  const file = book.file;
  useEffect(() => {
    if (!store || !file) {
      setHandle(null);
      return;
    }
    const own = store.use(file);
    setHandle(own);
    return own.release;
  }, [store, file?.id]);
  // The thumbnail is asked for once the cover's place is known, so the covers
  // on screen go before those of the rows drawn beyond the view. The element
  // watched is the one shown while the thumbnail is on its way.
  useEffect(() => {
    const target = element.current;
    if (!handle || !target) return;
    return watchOnScreen(target, handle.seen);
  }, [handle]);
  // Reading the signal here re-renders the cover when its thumbnail arrives.
  return handle?.state.value;
}

/** A hue of its own for each title, so drawn covers are told apart at a glance. */
export function coverHue(title: string): number {
  let hash = 0;
  for (const char of title) hash = (hash * 31 + (char.codePointAt(0) ?? 0)) >>> 0;
  return hash % 360;
}

export function BookCover(props: { book: LibraryBook; store?: CoverStore; size: CoverSize }) {
  const { book, size } = props;
  const element = useRef<HTMLElement>(null);
  const state = useCover(props.store, book, element);
  const title = displayTitle(book);
  const className = `kavra-cover kavra-cover-${size}`;
  if (state?.status === 'ready') {
    // The row or card around it names the book; the details give the picture its own name.
    return (
      <img
        ref={element as RefObject<HTMLImageElement>}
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
      ref={element as RefObject<HTMLDivElement>}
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
