// "Import books": a file input for many books at once, behind a button.
import { useRef } from 'preact/hooks';
import { ACCEPT_LIST } from '../formats/book-files';
import { Icon } from '../kit/icons';
import type { ImportFile } from './import/import-book';

export function ImportButton({
  onFiles,
  label = 'Import books',
  icon = false,
}: {
  onFiles: (files: ImportFile[]) => void;
  label?: string;
  /** With its icon, and words that a narrow tab strip may leave out (the name stays). */
  icon?: boolean;
}) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <button
        type="button"
        class="kavra-button"
        title={icon ? label : undefined}
        onClick={() => input.current?.click()}
      >
        {icon ? (
          <>
            <Icon name="book-plus" /> <span class="kavra-strip-button-text">{label}</span>
          </>
        ) : (
          label
        )}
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
