// "Export saved places & highlights": the warning that the copy leaves the
// vault unencrypted, the format, and the tick box the export waits for.

import { useId, useState } from 'preact/hooks';
import { saveOutcomeText } from '../kit/download';
import { EXPORT_TEXTS, type ExportFormat } from './annotations-export';
import type { ReadingController } from './controller';

export function ExportSection({ reader }: { reader: ReadingController }) {
  const group = useId();
  const [format, setFormat] = useState<ExportFormat>('markdown');
  const [understood, setUnderstood] = useState(false);
  const [error, setError] = useState('');
  const [done, setDone] = useState('');
  const hasMarks = reader.state.value.marks.length > 0;
  const saving = reader.loop.status.value === 'saving';
  const exporting = reader.exporting.value;
  const ready = understood && hasMarks && !saving && !exporting;

  const run = async () => {
    setError('');
    setDone('');
    try {
      const { name, outcome } = await reader.exportAnnotations(format);
      const said = saveOutcomeText(outcome, name);
      if (outcome.kind === 'failed') {
        setError(said);
        return;
      }
      // A cancelled Save dialog wrote nothing: the tick stays for another try.
      if (outcome.kind !== 'cancelled') setUnderstood(false);
      setDone(said);
    } catch (failure) {
      // The tick stays, so trying again is one click.
      setError(failure instanceof Error ? failure.message : EXPORT_TEXTS.fallback);
    }
  };

  return (
    <section class="kavra-export" aria-label={EXPORT_TEXTS.heading}>
      <h3>{EXPORT_TEXTS.heading}</h3>
      <p class="kavra-export-warning">{EXPORT_TEXTS.warning}</p>
      <fieldset class="kavra-export-formats">
        <legend>Format</legend>
        {(
          [
            ['markdown', EXPORT_TEXTS.markdown],
            ['json', EXPORT_TEXTS.json],
          ] as const
        ).map(([value, label]) => (
          <label key={value}>
            <input
              type="radio"
              name={`kavra-export-format-${group}`}
              value={value}
              checked={format === value}
              onChange={() => setFormat(value)}
            />
            {label}
          </label>
        ))}
      </fieldset>
      <label class="kavra-export-consent">
        <input
          type="checkbox"
          checked={understood}
          onChange={(event) => setUnderstood(event.currentTarget.checked)}
        />
        {EXPORT_TEXTS.understand}
      </label>
      <button type="button" class="kavra-reading-button" disabled={!ready} onClick={() => void run()}>
        {EXPORT_TEXTS.action}
      </button>
      {error && (
        <p class="kavra-export-error" role="alert">
          {error}
        </p>
      )}
      {done && !error && (
        <p class="kavra-reading-hint" role="status">
          {done}
        </p>
      )}
    </section>
  );
}
