// The import status line and the failure area under the collection.
import type { ImportQueue } from './import/import-queue';
import { MSG } from '../formats/messages';
import './import-area.css';

function swallow(task: Promise<unknown>): void {
  // The outcome shows in the queue's own status and failure area.
  task.catch(() => undefined);
}

export function ImportArea({ queue, notice }: { queue: ImportQueue; notice?: string }) {
  const view = queue.view.value;
  const pending = view.failed.length > 0 || view.queued > 0;
  const showFailure = view.error !== '' || view.failed.length > 0;
  return (
    <div class="kavra-import-area">
      <div class="kavra-import-status" role="status">
        {view.status && <span>{view.status}</span>}
        {notice && <span class="kavra-save-notice">{notice}</span>}
        {view.notBooks.length > 0 && (
          <span class="kavra-import-not-books">
            Not books, left out: {view.notBooks.join(', ')}. {MSG.unsupported}
          </span>
        )}
        {view.progress && (
          <span class="kavra-import-progress">
            <progress max={view.progress.total} value={view.progress.done} aria-label="Import progress" />
            <span>
              {view.progress.done} of {view.progress.total} done
            </span>
          </span>
        )}
      </div>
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
    </div>
  );
}
