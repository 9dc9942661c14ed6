// "Saved places & highlights": every mark of the book with its note, a way
// back to it and its removal, and below them the annotation export.

import type { ReadingMark } from '../records';
import type { ReadingController } from './controller';
import { ExportSection } from './export-section';
import { MAX_NOTE, markHeading, markText } from './marks';

export const MARKS_TITLE = 'Saved places & highlights';
export const MARKS_EMPTY = 'Save a place or highlight a passage to return to it here.';

function MarkEntry({ reader, mark }: { reader: ReadingController; mark: ReadingMark }) {
  const heading = markHeading(mark);
  return (
    <li class={`kavra-mark kavra-mark-${mark.kind}`}>
      <h3 class="kavra-mark-heading">{heading}</h3>
      <button
        type="button"
        class="kavra-mark-go"
        aria-label={`Go to ${heading}`}
        onClick={() => reader.goToMark(mark)}
      >
        {markText(mark)}
      </button>
      <label class="kavra-reading-field kavra-mark-note">
        Note
        <textarea
          rows={2}
          maxLength={MAX_NOTE}
          value={mark.note ?? ''}
          onInput={(event) => reader.setMarkNote(mark.id, event.currentTarget.value)}
        />
      </label>
      <button type="button" class="kavra-reading-button" onClick={() => reader.removeMark(mark.id)}>
        Remove
      </button>
    </li>
  );
}

export function MarksPanel({ reader }: { reader: ReadingController }) {
  const marks = reader.state.value.marks;
  return (
    <section class="kavra-reading-panel kavra-marks-panel" aria-label={MARKS_TITLE}>
      <h2>{MARKS_TITLE}</h2>
      {marks.length === 0 ? (
        <p class="kavra-reading-hint">{MARKS_EMPTY}</p>
      ) : (
        <ol class="kavra-marks">
          {marks.map((mark) => (
            <MarkEntry key={mark.id} reader={reader} mark={mark} />
          ))}
        </ol>
      )}
      <ExportSection reader={reader} />
    </section>
  );
}
