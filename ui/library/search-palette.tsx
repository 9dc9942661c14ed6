// Ctrl/⌘ K: "Search books and commands".
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { closeOnEscape } from '../kit/focus-trap';
import type { Library } from './controller';
import {
  PALETTE_TITLE,
  paletteResults,
  readingKeyHints,
  type HostCommand,
  type PaletteCommand,
} from './palette';
import './search-palette.css';

export function SearchPalette(props: {
  library: Library;
  onClose: () => void;
  onCommand: (command: PaletteCommand) => void;
  /** The window's own commands (backup, restore, lock, theme). */
  commands?: readonly HostCommand[];
}) {
  const { library, onClose, onCommand } = props;
  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState(0);
  const dialog = useRef<HTMLDialogElement>(null);
  // Before the first paint: the field takes the focus (showModal) in the same
  // task as it takes over the keys typed since the shortcut, so none is lost.
  useLayoutEffect(() => {
    const element = dialog.current;
    if (element && !element.open) element.showModal();
    const typed = library.takeTypedAhead();
    const typedResults = paletteResults(library.books.peek(), typed.text, props.commands);
    if (typed.enter && typedResults.length > 0) run(typedResults, 0);
    else if (typed.text) setQuery(typed.text);
    return () => element?.close();
  }, []);
  const results = paletteResults(library.books.value, query, props.commands);
  const chosen = Math.min(highlight, Math.max(results.length - 1, 0));

  function run(list: typeof results, index: number) {
    const entry = list[index];
    if (!entry) return;
    onClose();
    if (entry.kind === 'book') void library.openBook(entry.id);
    else if (entry.kind === 'host') entry.command.run();
    else onCommand(entry.command);
  }

  return (
    <dialog
      ref={dialog}
      class="kavra-dialog kavra-palette"
      aria-label={PALETTE_TITLE}
      onKeyDown={closeOnEscape(onClose)}
      onCancel={(event) => {
        event.preventDefault();
        onClose();
      }}
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <input
        class="kavra-input kavra-palette-input"
        type="search"
        aria-label={PALETTE_TITLE}
        placeholder={PALETTE_TITLE}
        role="combobox"
        list={undefined}
        aria-expanded={true}
        aria-controls="kavra-palette-results"
        aria-activedescendant={results.length ? `kavra-palette-${chosen}` : undefined}
        value={query}
        onInput={(event) => {
          setQuery(event.currentTarget.value);
          setHighlight(0);
        }}
        onKeyDown={(event) => {
          if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
            event.preventDefault();
            const step = event.key === 'ArrowDown' ? 1 : -1;
            setHighlight((chosen + step + results.length) % Math.max(results.length, 1));
          } else if (event.key === 'Enter') {
            event.preventDefault();
            run(results, chosen);
          }
        }}
      />
      <ul id="kavra-palette-results" class="kavra-palette-results" role="listbox" aria-label="Results">
        {results.map((entry, index) => (
          <li
            key={entry.kind === 'book' ? entry.id : entry.kind === 'host' ? entry.command.id : entry.command}
            id={`kavra-palette-${index}`}
            role="option"
            aria-selected={index === chosen}
            class="kavra-palette-entry"
            onClick={() => run(results, index)}
          >
            <span class="kavra-palette-title">{entry.title}</span>
            {entry.kind === 'book' && entry.subtitle && (
              <span class="kavra-palette-subtitle">{entry.subtitle}</span>
            )}
            {entry.kind !== 'book' && <span class="kavra-palette-subtitle">Command</span>}
          </li>
        ))}
      </ul>
      <p class="kavra-palette-keys">
        In a book:{' '}
        {readingKeyHints(navigator).map((hint, index) => (
          <span key={hint.label} class="kavra-palette-key">
            {index > 0 && ' · '}
            <kbd>{hint.keys}</kbd> {hint.label}
          </span>
        ))}
      </p>
    </dialog>
  );
}
