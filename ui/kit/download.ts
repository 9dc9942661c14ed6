// The one way the interface hands a file to the user (a backup, an export, a
// recovered copy, a book's original file). In the desktop app the host opens
// the system's Save dialog for every download and answers with the DOM event
// "kavra-download-settled" ({url, outcome, path?, message?}) for the object
// URL it was given, so the caller learns where the file went or that the user
// cancelled. In a plain browser tab the browser's own download takes it.

export type SaveOutcome =
  /** The desktop app saved it at `path`. */
  | { kind: 'saved'; path: string }
  /** A browser took it into its downloads; where it lands is the browser's. */
  | { kind: 'downloaded' }
  | { kind: 'cancelled' }
  | { kind: 'failed' };

export const DOWNLOAD_SETTLED_EVENT = 'kavra-download-settled';

function outcomeOf(detail: Record<string, unknown>): SaveOutcome {
  if (detail.outcome === 'saved' && typeof detail.path === 'string' && detail.path !== '')
    return { kind: 'saved', path: detail.path };
  if (detail.outcome === 'cancelled') return { kind: 'cancelled' };
  return { kind: 'failed' };
}

function desktopHost(view: Window): boolean {
  return '__KAVRA_HOST__' in view && view.__KAVRA_HOST__ !== undefined;
}

/** Offers data as a file under a suggested name; resolves with how it ended. */
export function saveFile(
  parts: BlobPart[],
  name: string,
  type: string,
  doc: Document = document,
): Promise<SaveOutcome> {
  const view = doc.defaultView ?? window;
  const url = view.URL.createObjectURL(new Blob(parts, { type }));
  const link = doc.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  const click = () => {
    doc.body.append(link);
    link.click();
    link.remove();
  };
  if (!desktopHost(view)) {
    click();
    // The browser's download has taken its copy by the next task.
    setTimeout(() => view.URL.revokeObjectURL(url), 0);
    return Promise.resolve({ kind: 'downloaded' });
  }
  return new Promise((resolve) => {
    const settled = (event: Event) => {
      const detail: unknown = (event as CustomEvent<unknown>).detail;
      if (!detail || typeof detail !== 'object') return;
      const record = detail as Record<string, unknown>;
      if (record.url !== url) return;
      view.removeEventListener(DOWNLOAD_SETTLED_EVENT, settled);
      // Kept until now: the host reads the data only once a place is chosen.
      view.URL.revokeObjectURL(url);
      resolve(outcomeOf(record));
    };
    view.addEventListener(DOWNLOAD_SETTLED_EVENT, settled);
    click();
  });
}

/** The status line's sentence for how a save ended. */
export function saveOutcomeText(outcome: SaveOutcome, name: string): string {
  switch (outcome.kind) {
    case 'saved':
      return `Saved to ${outcome.path}.`;
    case 'downloaded':
      return `${name} was handed to your browser's downloads.`;
    case 'cancelled':
      return `${name} was not saved.`;
    case 'failed':
      return `${name} could not be saved there. Choose another folder and try again.`;
  }
}
