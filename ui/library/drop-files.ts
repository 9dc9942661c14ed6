// Dragging files over the library: the hint shows only for drags that carry
// files, and the drop is a copy.

export function carriesFiles(event: DragEvent): boolean {
  return event.dataTransfer?.types.includes('Files') ?? false;
}

export interface DropHandlers {
  onDragEnter(event: DragEvent): void;
  onDragOver(event: DragEvent): void;
  onDragLeave(event: DragEvent): void;
  onDrop(event: DragEvent): void;
}

/**
 * Handlers for an element that takes dropped books. `setHint` follows the
 * drag; nested elements fire enter and leave in pairs, so a depth counter
 * decides when the drag has really left.
 */
export function dropHandlers(setHint: (on: boolean) => void, onFiles: (files: File[]) => void): DropHandlers {
  let depth = 0;
  return {
    onDragEnter(event) {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      depth += 1;
      setHint(true);
    },
    onDragOver(event) {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    },
    onDragLeave(event) {
      if (!carriesFiles(event)) return;
      depth = Math.max(0, depth - 1);
      if (depth === 0) setHint(false);
    },
    onDrop(event) {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      depth = 0;
      setHint(false);
      const files = event.dataTransfer ? [...event.dataTransfer.files] : [];
      if (files.length > 0) onFiles(files);
    },
  };
}

/**
 * Whether a drag ended outside the window: nothing took the drop and the
 * pointer was past the window's edges. WebKitGTK reports a stale point in the
 * page for the end of a drag that left the window, but a true point on the
 * screen, so either one past the edges counts.
 */
export function endedOutside(
  event: Pick<DragEvent, 'clientX' | 'clientY' | 'screenX' | 'screenY' | 'dataTransfer'>,
  win: Pick<Window, 'innerWidth' | 'innerHeight' | 'screenX' | 'screenY'>,
): boolean {
  if (event.dataTransfer && event.dataTransfer.dropEffect !== 'none') return false;
  const past = (x: number, y: number) => x < 0 || y < 0 || x > win.innerWidth || y > win.innerHeight;
  return past(event.clientX, event.clientY) || past(event.screenX - win.screenX, event.screenY - win.screenY);
}
