import type { ReadingController } from './controller';

/** "Contents": entries indented by depth, the current section marked. */
export function ContentsPanel({ reader }: { reader: ReadingController }) {
  const book = reader.book.value;
  const current = reader.state.value.section;
  return (
    <nav class="kavra-reading-panel" aria-label="Contents">
      <h2>Contents</h2>
      {reader.mode.value === 'pdf' && (
        <p class="kavra-reading-hint">Jump to any page using the page number above.</p>
      )}
      <ol class="kavra-reading-toc">
        {(book?.toc ?? []).map((entry, index) => (
          <li key={index}>
            <button
              type="button"
              aria-current={entry.section === current ? 'location' : undefined}
              ref={(el) => el?.style.setProperty('padding-inline-start', `${12 + 14 * entry.depth}px`)}
              onClick={() => reader.jumpTo({ section: entry.section, offset: 0 }, entry.anchor)}
            >
              {entry.label}
            </button>
          </li>
        ))}
      </ol>
    </nav>
  );
}
