// The settings page's "Import from a folder": every file of a chosen folder
// and its subfolders goes through the library's import, and the page's status
// and error lines tell how it went.
import { useEffect, useRef, useState } from 'preact/hooks';
import { folderImportedText, folderNameOf, FOLDER_IMPORT_RUNNING } from './import/import-queue';
import { errorMessage, MSG } from '../formats/messages';
import { isBookFileName } from '../formats/book-files';
import type { Library } from './controller';

export interface FolderImportProps {
  library: Library;
  onStatus: (text: string) => void;
  onError: (text: string) => void;
  busy?: boolean;
}

/** Where a file sits inside the chosen folder ("Older/readme.dat"), else its name. */
function pathInFolder(file: File): string {
  const path = file.webkitRelativePath;
  const slash = path.indexOf('/');
  return slash >= 0 ? path.slice(slash + 1) : file.name;
}

export function FolderImport({ library, onStatus, onError, busy }: FolderImportProps) {
  const input = useRef<HTMLInputElement>(null);
  const [running, setRunning] = useState(false);
  useEffect(() => {
    // Not in the element's typed attributes; the property is what the engines read.
    if (input.current) input.current.webkitdirectory = true;
  }, []);

  const run = async (files: File[]) => {
    const name = folderNameOf(files);
    setRunning(true);
    onError('');
    onStatus(FOLDER_IMPORT_RUNNING);
    try {
      const summary = await library.importFiles(files, name);
      const leftOut = files.filter((file) => !isBookFileName(file.name)).map(pathInFolder);
      onStatus(folderImportedText(name, summary, leftOut));
    } catch (error) {
      onStatus('');
      onError(errorMessage(error, MSG.couldNotImport));
    } finally {
      setRunning(false);
    }
  };

  return (
    <section class="kavra-settings-section" aria-labelledby="kavra-settings-folder-import">
      <h2 id="kavra-settings-folder-import">Import from a folder</h2>
      <div class="kavra-settings-row">
        <p class="kavra-settings-help">
          Add every book in a folder and its subfolders. Files that are not books are left out.
        </p>
        <button
          type="button"
          class="kavra-button"
          disabled={busy || running}
          onClick={() => input.current?.click()}
        >
          Choose folder
        </button>
        <input
          ref={input}
          type="file"
          multiple
          class="kavra-visually-hidden"
          tabIndex={-1}
          aria-label="Choose folder"
          data-folder-input
          onChange={(event) => {
            const target = event.currentTarget;
            const files = target.files ? [...target.files] : [];
            target.value = '';
            if (files.length > 0) void run(files);
          }}
        />
      </div>
    </section>
  );
}
