// The import status line, at the end of the tab strip beside "Import books"
// so it never takes a line of its own above the book, and the failure area
// over the panes, which stays until its problems are answered.
import type { ImportQueue } from './import/import-queue';
import { MSG } from '../formats/messages';
import './import-area.css';

function swallow(task: Promise<unknown>): void {
  // The outcome shows in the queue's own status and failure area.
  task.catch(() => undefined);
}

export function ImportStatus({ queue, notice }: { queue: ImportQueue; notice?: string }) {
  const view = queue.view.value;
  const notBooks =
    view.notBooks.length > 0 ? `Not books, left out: ${view.notBooks.join(', ')}. ${MSG.unsupported}` : '';
  // A line cut short by a narrow strip still reads whole in its tooltip.
  const whole = [view.status, notice, notBooks].filter(Boolean).join(' ');
  return (
    <div class="kavra-import-status" role="status" title={whole || undefined}>
      {view.status && <span>{view.status}</span>}
      {notice && <span class="kavra-save-notice">{notice}</span>}
      {notBooks && <span class="kavra-import-not-books">{notBooks}</span>}
      {view.progress && (
        <span class="kavra-import-progress">
          <progress max={view.progress.total} value={view.progress.done} aria-label="Import progress" />
          <span>
            {view.progress.done} of {view.progress.total} done
          </span>
        </span>
      )}
    </div>
  );
}

export function ImportFailures({ queue }: { queue: ImportQueue }) {
  const view = queue.view.value;
  const pending = view.failed.length > 0 || view.queued > 0;
  const showFailure = view.error !== '' || view.failed.length > 0;
  return (
    <>
      {showFailure && (
        <section class="kavra-import-failures" role="alert" aria-label="Import problems">
          <h2 class="kavra-import-failures-heading">{view.error || MSG.needsAttention}</h2>
          {view.failed.length > 0 && (
            <ul class="kavra-import-failed-list">
              {view.failed.map((entry) => (
                <li key={entry.key} class="kavra-import-failed">
                  <span class="kavra-import-failed-name">{entry.name}</span>
                  <span class="kavra-import-failed-message">{entry.message}</span>
                  <button
                    type="button"
                    class="kavra-button kavra-button-quiet"
                    aria-label={`Skip file ${entry.name}`}
                    onClick={() => queue.skip(entry.key)}
                  >
                    Skip file
                  </button>
                </li>
              ))}
            </ul>
          )}
          <div class="kavra-import-actions">
            {pending ? (
              <>
                <button type="button" class="kavra-button" onClick={() => swallow(queue.retry())}>
                  Retry imports
                </button>
                <button type="button" class="kavra-button kavra-button-quiet" onClick={() => queue.clear()}>
                  Clear pending imports
                </button>
              </>
            ) : (
              <button type="button" class="kavra-button kavra-button-quiet" onClick={() => queue.dismiss()}>
                Dismiss
              </button>
            )}
          </div>
        </section>
      )}
    </>
  );
}
