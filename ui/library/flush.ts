// Before the library navigates (opening a book, switching tab or view,
// opening settings or the annotation notebook, closing tabs, removing a book)
// every pending change must be stored. A failed step stops the navigation.

export interface FlushSteps {
  /** Resolves when no import batch runs. */
  importsIdle(): Promise<void>;
  /** Resolves when every pending reading-state save has settled. */
  readingSavesSettled(): Promise<void>;
  /** The refusal while failed or queued imports remain, else null. */
  pendingImports(): string | null;
  /** Saves every registered editor with unsaved work; rejects with the first failure. */
  saveUnsavedWork(): Promise<void>;
  /** Resolves when the vault backend has written everything queued. */
  vaultIdle(): Promise<void>;
  /** Saves the preferences again when their last write failed. */
  retryPreferences(): Promise<void>;
}

export async function flushLibrary(steps: FlushSteps): Promise<void> {
  await Promise.all([steps.importsIdle(), steps.readingSavesSettled()]);
  const pending = steps.pendingImports();
  if (pending) throw new Error(pending);
  await steps.saveUnsavedWork();
  await steps.vaultIdle();
  await steps.retryPreferences();
}

export const NAVIGATION_FALLBACK = 'Could not save your changes. Try again.';

/**
 * Runs `go` only after a successful flush. A failure is handed to `alert` and
 * the navigation does not happen; returns whether it did.
 */
export async function navigateAfterFlush(
  steps: FlushSteps,
  go: () => void | Promise<void>,
  alert: (message: string) => void,
): Promise<boolean> {
  try {
    await flushLibrary(steps);
  } catch (error) {
    alert(error instanceof Error && error.message ? error.message : NAVIGATION_FALLBACK);
    return false;
  }
  await go();
  return true;
}
