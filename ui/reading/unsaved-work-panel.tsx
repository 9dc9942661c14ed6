// The "Unsaved work" list the library shows: work whose editor has closed
// while its changes were still unsaved, kept in memory until the reader
// saves it, takes a decrypted copy, or lets it go on purpose.
import type { ReadonlySignal } from '@preact/signals';
import { useState } from 'preact/hooks';
import type { UnsavedWork } from './unsaved';
import { errorText } from './save-loop';
import { saveOutcomeText } from '../kit/download';
import './reading.css';

export const UNSAVED_WORK_NOTE =
  'This work remains in this tab. Save it before locking, download a decrypted recovery copy, or discard it deliberately.';

// Entries carry no id of their own; a stable key keeps each row's busy state
// with its entry when another entry leaves the list.
const keys = new WeakMap<UnsavedWork, number>();
let nextKey = 0;
function keyOf(entry: UnsavedWork): number {
  let key = keys.get(entry);
  if (key === undefined) keys.set(entry, (key = nextKey++));
  return key;
}

/** Entries that outlived their editor: closed and still dirty. */
export function recoveredWork(entries: readonly UnsavedWork[]): UnsavedWork[] {
  return entries.filter((entry) => entry.closed.value && entry.dirty.value);
}

function RecoveredEntry({ entry }: { entry: UnsavedWork }) {
  const [busy, setBusy] = useState(false);
  // A save that fails leaves its message in the entry's error; a discard
  // that fails has no such place, so it is kept here.
  const [discardError, setDiscardError] = useState('');
  // Where the last recovery copy went, or that it was not saved.
  const [saved, setSaved] = useState('');
  const run = async (action: () => Promise<void>, onError?: (error: unknown) => void) => {
    setBusy(true);
    setDiscardError('');
    try {
      await action();
    } catch (error) {
      onError?.(error);
    } finally {
      setBusy(false);
    }
  };
  const error = entry.error.value || discardError;
  return (
    <li class="kavra-unsaved-entry">
      <span class="kavra-unsaved-title">{entry.title}</span>
      {error && (
        <span class="kavra-unsaved-error" role="alert">
          {error}
        </span>
      )}
      {saved && (
        <span class="kavra-unsaved-saved" role="status">
          {saved}
        </span>
      )}
      <span class="kavra-unsaved-actions">
        <button
          type="button"
          class="kavra-reading-button"
          disabled={busy}
          onClick={() => void run(entry.save)}
        >
          Save recovered work
        </button>
        <button
          type="button"
          class="kavra-reading-button"
          onClick={() => {
            setSaved('');
            void entry.download().then((outcome) => setSaved(saveOutcomeText(outcome, 'The recovered copy')));
          }}
        >
          Download recovered copy
        </button>
        <button
          type="button"
          class="kavra-reading-button"
          disabled={busy}
          onClick={() => void run(entry.discard, (e) => setDiscardError(errorText(e)))}
        >
          Discard recovered work
        </button>
      </span>
    </li>
  );
}

/** Renders nothing while no closed editor holds unsaved work. */
export function UnsavedWorkPanel({ entries }: { entries: ReadonlySignal<readonly UnsavedWork[]> }) {
  const recovered = recoveredWork(entries.value);
  if (recovered.length === 0) return null;
  return (
    <section class="kavra-unsaved-work" aria-labelledby="kavra-unsaved-work-heading">
      <h2 id="kavra-unsaved-work-heading">Unsaved work</h2>
      <p>{UNSAVED_WORK_NOTE}</p>
      <ul>
        {recovered.map((entry) => (
          <RecoveredEntry key={keyOf(entry)} entry={entry} />
        ))}
      </ul>
    </section>
  );
}
