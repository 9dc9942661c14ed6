// "Import books": a file input for many books at once, behind a button.
import { useRef } from 'preact/hooks';
import { ACCEPT_LIST } from '../formats/book-files';
import type { ImportFile } from './import/import-book';

export function ImportButton({
  onFiles,
  label = 'Import books',
}: {
  onFiles: (files: ImportFile[]) => void;
  label?: string;
}) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <button type="button" class="kavra-button" onClick={() => input.current?.click()}>
        {label}
      </button>
      <input
        ref={input}
        type="file"
        multiple
        accept={ACCEPT_LIST}
        class="kavra-visually-hidden"
        tabIndex={-1}
        aria-label={label}
        data-import-input
        onChange={(event) => {
          const target = event.currentTarget;
          const files = target.files ? [...target.files] : [];
          // Cleared so that choosing the same file again fires another change.
          target.value = '';
          if (files.length > 0) onFiles(files);
        }}
      />
    </>
  );
}
