// The reading view of one book tab. The controller owns the state and the
// surface; this component draws the chrome around it and hands it the element.

import { useComputed, useSignal, useSignalEffect } from '@preact/signals';
import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { AppearancePanel } from './appearance-panel';
import { ContentsPanel } from './contents-panel';
import { FindPanel } from './find-panel';
import { MarksPanel, MARKS_TITLE } from './marks-panel';
import { ReadingController, type ReaderMenuItem, type ReadingInputs, type RequestedJump } from './controller';
import { Icon } from '../kit/icons';
import { readingKey, readingSwipe } from './input';
import { READING_SHORTCUTS } from './shortcuts';
import { MESSAGES, formatLine, positionText, progressText, unitTexts } from './position';
import './reading.css';

export interface ReadingViewProps extends ReadingInputs {
  /** Only the active tab takes the keyboard. */
  active: boolean;
  jump?: RequestedJump | null;
  /** Receives the controller, e.g. so the library can call `flush`. */
  onReady?: (reader: ReadingController) => void;
  /**
   * Shows the menu for book text (Copy, Highlight selection, Save place) at a
   * point; without it the engine's own menu shows.
   */
  onTextMenu?: (items: ReaderMenuItem[], point: { x: number; y: number }, returnTo: HTMLElement) => void;
  /** The book tab's own controls (its header), drawn in the reading bar so the text gets the room. */
  header?: ComponentChildren;
  /**
   * Given by the window's shell: makes the empty part of the reading bar move
   * the window, as a title bar would. Its controls keep their own presses.
   */
  dragRegion?: (element: HTMLElement | null) => void;
}

function isAppDark(doc: Document): boolean {
  return doc.documentElement.dataset.theme === 'dark';
}

export function ReadingView(props: ReadingViewProps) {
  const [reader] = useState(
    () =>
      new ReadingController({
        ...props,
        appDark: props.appDark ?? (() => isAppDark(props.doc ?? document)),
      }),
  );
  const surfaceRef = useRef<HTMLDivElement>(null);
  const activeRef = useRef(props.active);
  activeRef.current = props.active;
  const goToText = useSignal(String(reader.state.peek().section));
  const [appDark, setAppDark] = useState(() => isAppDark(props.doc ?? document));

  useEffect(() => {
    props.onReady?.(reader);
    void reader.open();
    return () => reader.close();
    // The controller lives as long as the view; its inputs are read at opening.
  }, []);

  useEffect(() => {
    if (props.jump) reader.requestJump(props.jump);
  }, [props.jump]);

  // "auto" follows the application's theme as it changes.
  useEffect(() => {
    const root = (props.doc ?? document).documentElement;
    const watch = new MutationObserver(() => {
      const dark = isAppDark(props.doc ?? document);
      setAppDark(dark);
      reader.render();
    });
    watch.observe(root, { attributes: true, attributeFilter: ['data-theme'] });
    return () => watch.disconnect();
  }, []);

  // The field follows the section, not every change of place: a measured
  // offset or a save must not wipe a number being typed.
  const section = useComputed(() => reader.state.value.section);
  useSignalEffect(() => {
    goToText.value = String(section.value);
  });

  // The surface element exists once text shows: a long text's first section
  // while the rest converts, then the book, in the same element.
  const loading = reader.loading.value;
  const book = reader.book.value;
  const showing = reader.showing.value;
  // Whether the page took the keyboard when it appeared.
  const tookKeyboard = useRef(false);
  // Before the frame is painted, so the first frame with the surface has its text.
  useLayoutEffect(() => {
    reader.attach(surfaceRef.current);
    if (!showing) tookKeyboard.current = false;
    // The page takes the keyboard once, as it appears, so scrolling keys work
    // without a click first; the book becoming ready later takes nothing from
    // a control the reader has gone to meanwhile.
    else if (!tookKeyboard.current && activeRef.current) {
      tookKeyboard.current = true;
      reader.focusSurface();
    }
  }, [loading, book, showing]);

  // Opening or closing a panel, or focus mode, changes the reading area: redraw at the place.
  const panel = reader.panel.value;
  const focus = reader.focusMode.value;
  useEffect(() => {
    if (showing) reader.render();
  }, [panel, focus]);

  useEffect(() => {
    const doc = props.doc ?? document;
    const onKey = (event: KeyboardEvent) => {
      if (!activeRef.current) return;
      if (readingKey(reader, event)) event.preventDefault();
    };
    doc.addEventListener('keydown', onKey);
    return () => doc.removeEventListener('keydown', onKey);
  }, []);

  const start = useRef<{ id: number; x: number; y: number } | null>(null);
  const onPointerDown = (e: PointerEvent) => {
    start.current = e.pointerType === 'touch' ? { id: e.pointerId, x: e.clientX, y: e.clientY } : null;
  };
  const onPointerUp = (e: PointerEvent) => {
    const from = start.current;
    start.current = null;
    if (from && from.id === e.pointerId) readingSwipe(reader, e.clientX - from.x, e.clientY - from.y);
  };

  const state = reader.state.value;
  const mode = reader.mode.value;
  const units = unitTexts(mode);
  const paging = reader.paging.value;
  const paged = mode === 'text' && reader.options.value.layout === 'pages';
  const saveError = reader.loop.error.value;
  const atEnd = reader.atEnd.value;

  return (
    <section
      class={`kavra-reader${focus ? ' kavra-reader-focus' : ''}`}
      aria-label={`Reading ${reader.title}`}
    >
      {!focus && (
        <div class="kavra-reader-bar" ref={props.dragRegion}>
          {props.header}
          <button
            type="button"
            class="kavra-reading-icon"
            aria-label="Previous"
            title="Previous"
            disabled={loading || reader.atStart.value}
            onClick={() => reader.previous()}
          >
            <Icon name="arrow-left" />
          </button>
          <button
            type="button"
            class="kavra-reading-icon"
            aria-label="Next"
            title="Next"
            disabled={loading || atEnd}
            onClick={() => reader.next()}
          >
            <Icon name="arrow-right" />
          </button>
          <form
            class="kavra-reading-goto"
            onSubmit={(e) => {
              e.preventDefault();
              if (!reader.goTo(goToText.value)) goToText.value = String(reader.state.peek().section);
            }}
          >
            <label>
              <span class="kavra-reading-goto-label">{units.unit}</span>
              <input
                inputMode="numeric"
                aria-label={units.goTo}
                value={goToText.value}
                // Usable as soon as text shows: a chapter asked for while the book converts is gone to once it is ready.
                disabled={!showing}
                onInput={(e) => (goToText.value = (e.currentTarget as HTMLInputElement).value)}
              />
            </label>
            <span class="kavra-reading-position">{positionText(mode, state.section, state.total)}</span>
            <span class="kavra-reading-progress">
              {progressText(mode, state, paged ? paging : undefined)}
            </span>
          </form>
          <span class="kavra-reading-spacer" />
          {reader.returns.value.length > 0 && (
            <button
              type="button"
              class="kavra-reading-button"
              title="Return to reading position"
              onClick={() => reader.returnBack()}
            >
              <Icon name="undo" /> <span class="kavra-reading-button-text">Return to reading position</span>
            </button>
          )}
          {atEnd && !loading && (
            <button
              type="button"
              class="kavra-reading-button"
              title={reader.finished.value ? 'Finished' : 'Finish book'}
              disabled={reader.finished.value}
              onClick={() => reader.finish()}
            >
              <Icon name="check" />{' '}
              <span class="kavra-reading-button-text">
                {reader.finished.value ? 'Finished' : 'Finish book'}
              </span>
            </button>
          )}
          <button
            type="button"
            class="kavra-reading-icon"
            aria-label="Contents"
            title="Contents"
            aria-pressed={panel === 'contents'}
            onClick={() => reader.togglePanel('contents')}
          >
            <Icon name="table-of-contents" />
          </button>
          <button
            type="button"
            class="kavra-reading-icon"
            aria-label="Find in book"
            data-tooltip="Find in book"
            data-key-hint={READING_SHORTCUTS.find}
            aria-pressed={panel === 'find'}
            disabled={loading}
            onClick={() => (panel === 'find' ? reader.closePanel() : reader.openFind())}
          >
            <Icon name="search" />
          </button>
          <button
            type="button"
            class="kavra-reading-icon"
            aria-label={MARKS_TITLE}
            data-tooltip={MARKS_TITLE}
            aria-pressed={panel === 'marks'}
            onClick={() => reader.togglePanel('marks')}
          >
            <Icon name="book-marked" />
          </button>
          <button
            type="button"
            class="kavra-reading-icon"
            aria-label="Save place"
            data-tooltip="Save place"
            data-key-hint={READING_SHORTCUTS.savePlace}
            disabled={loading}
            onClick={() => reader.savePlace()}
          >
            <Icon name="bookmark-plus" />
          </button>
          {mode !== 'comic' && (
            <button
              type="button"
              class="kavra-reading-icon"
              aria-label="Highlight selection"
              data-tooltip="Highlight selection"
              data-key-hint={READING_SHORTCUTS.highlight}
              disabled={loading}
              // Pressing the button must not take the selection away first.
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => reader.highlightSelection()}
            >
              <Icon name="highlighter" />
            </button>
          )}
          <button
            type="button"
            class="kavra-reading-icon"
            aria-label="Reading appearance"
            title="Reading appearance"
            aria-pressed={panel === 'appearance'}
            onClick={() => reader.togglePanel('appearance')}
          >
            <Icon name="type" />
          </button>
          <button
            type="button"
            class="kavra-reading-icon"
            aria-label="Focus reading"
            title="Focus reading"
            onClick={() => reader.setFocusMode(true)}
          >
            <Icon name="maximize" />
          </button>
        </div>
      )}
      {focus && (
        <button type="button" class="kavra-reading-exit-focus" onClick={() => reader.setFocusMode(false)}>
          <Icon name="minimize" /> Exit focus
        </button>
      )}
      {reader.goToError.value && (
        <p class="kavra-reading-alert" role="alert">
          {reader.goToError.value}
        </p>
      )}
      {reader.alert.value && (
        <p class="kavra-reading-alert" role="alert">
          {reader.alert.value}
        </p>
      )}
      {saveError && (
        <div class="kavra-reading-alert" role="alert">
          <span>{saveError}</span>
          <button type="button" class="kavra-reading-button" onClick={() => void reader.retrySave()}>
            Retry save
          </button>
          <button type="button" class="kavra-reading-button" onClick={() => void reader.discardChanges()}>
            Discard unsaved changes
          </button>
        </div>
      )}
      <div class="kavra-reader-body">
        {/* Messages about the last action float over the page, so showing one never moves the text. */}
        <div class="kavra-reading-flash">
          {loading && showing && (
            <p class="kavra-reading-notice kavra-reading-opening" role="status">
              {MESSAGES.opening}
            </p>
          )}
          {reader.refusal.value && (
            <p class="kavra-reading-alert kavra-reading-refusal" role="alert">
              {reader.refusal.value}
            </p>
          )}
          {reader.notice.value && (
            <p class="kavra-reading-notice" role="status">
              {reader.notice.value}
            </p>
          )}
        </div>
        {panel === 'contents' && <ContentsPanel reader={reader} />}
        {panel === 'appearance' && <AppearancePanel reader={reader} appDark={appDark} />}
        {panel === 'find' && <FindPanel reader={reader} />}
        {panel === 'marks' && <MarksPanel reader={reader} />}
        {reader.drawing.value && !loading && (
          <p class="kavra-reading-opening kavra-reading-drawing" role="status">
            {MESSAGES.opening}
          </p>
        )}
        {loading && !showing ? (
          <p class="kavra-reading-opening" role="status">
            {MESSAGES.opening}
          </p>
        ) : (
          showing && (
            <div
              class="kavra-reading-host"
              ref={surfaceRef}
              onPointerDown={onPointerDown}
              // Before the engine moves the selection for the press: the text menu acts on it.
              onMouseDown={(event) => {
                if (event.button === 2) reader.notePressedSelection();
              }}
              onPointerUp={onPointerUp}
              onPointerCancel={() => (start.current = null)}
              onContextMenu={(event) => {
                const show = props.onTextMenu;
                if (!show || event.defaultPrevented) return;
                event.preventDefault();
                const host = event.currentTarget;
                // From the keyboard (the menu key, Shift+F10) the event has no pointer position.
                let point = { x: event.clientX, y: event.clientY };
                if (point.x === 0 && point.y === 0) {
                  const box = host.getBoundingClientRect();
                  point = { x: box.left + box.width / 2, y: box.top + 48 };
                }
                const focused = host.querySelector<HTMLElement>('[tabindex]') ?? host;
                show(reader.textMenu(), point, focused);
              }}
            />
          )
        )}
      </div>
      {!focus && (
        <footer class="kavra-reader-footer">
          <span>{book ? formatLine(mode, book.format, state.total) : ''}</span>
          <span>{reader.loop.footer.value}</span>
        </footer>
      )}
    </section>
  );
}
