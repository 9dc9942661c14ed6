import { workSlices } from '../kit/work-slices';

/** Escapes text for the intermediate markup that the sanitiser parses next. */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) =>
    c === '&' ? '&amp;' : c === '<' ? '&lt;' : c === '>' ? '&gt;' : c === '"' ? '&quot;' : '&#39;',
  );
}

const SLICE_MS = 24;

/**
 * Lets the interface paint between sections of a long conversion, but only once
 * a slice of work has used up its time: yielding after every section made small
 * books several times slower (timer clamping) for no visible gain, and a book
 * converted in less than a slice does not yield at all.
 */
export const pause: () => Promise<void> = workSlices(SLICE_MS);
