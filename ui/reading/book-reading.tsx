// The reading view of one book tab, fed from the library's state: the book
// record, its stored file, its body and its stored reading state. The library
// renders this for a book tab and passes its save callback and registry.

import type { ReadonlySignal } from '@preact/signals';
import { useMemo } from 'preact/hooks';
import type { Notebook, VaultState } from '../records';
import { decodeBase64 } from '../kit/base64';
import { bookFiles } from '../formats/book-files';
import type { RequestedJump, StoredFile } from './controller';
import { ReadingView, type ReadingViewProps } from './reading-view';
import type { SaveReading } from './save-loop';
import type { UnsavedWorkRegistry } from './unsaved';

export interface BookReadingProps {
  bookId: string;
  active: boolean;
  state: ReadonlySignal<VaultState>;
  notebook: ReadonlySignal<Notebook | undefined>;
  save: SaveReading;
  registry?: UnsavedWorkRegistry;
  jump?: RequestedJump | null;
  onJumpDone?: () => void;
  onFocusMode?: (on: boolean) => void;
  onReady?: ReadingViewProps['onReady'];
  onTextMenu?: ReadingViewProps['onTextMenu'];
  header?: ReadingViewProps['header'];
  dragRegion?: ReadingViewProps['dragRegion'];
}

export function BookReading(props: BookReadingProps) {
  const book = props.state.peek().recs.get(props.bookId);
  // What the view opens with is read once: later saves (ours or another
  // window's) must not re-open the book under the reader.
  const opening = useMemo(() => {
    const notebook = props.notebook.peek();
    const attachment = bookFiles(notebook).get(props.bookId);
    const file: StoredFile | null = attachment
      ? { name: attachment.name, bytes: decodeBase64(attachment.data) }
      : null;
    return {
      file,
      body: props.state.peek().bodies.get(props.bookId) ?? '',
      stored: notebook?.reading?.[props.bookId],
    };
  }, [props.bookId]);
  if (!book) return null;
  return (
    <ReadingView
      key={props.bookId}
      book={book}
      file={opening.file}
      body={opening.body}
      stored={opening.stored}
      readStored={() => props.notebook.peek()?.reading?.[props.bookId]}
      save={props.save}
      registry={props.registry}
      active={props.active}
      jump={props.jump}
      onJumpDone={props.onJumpDone}
      onFocusMode={props.onFocusMode}
      onReady={props.onReady}
      onTextMenu={props.onTextMenu}
      header={props.header}
      dragRegion={props.dragRegion}
    />
  );
}
