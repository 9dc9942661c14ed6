// What the library's rail tools do. The shell draws the rail (icons, order
// from `read.rail`, tooltips); these are the library's labels and actions.
import type { Library } from './controller';
import { isPlaceholder } from './panes';
import type { RailToolId } from './rail';

export interface LibraryRailAction {
  label: string;
  /** Marks the tool of the view on screen. */
  current: boolean;
  run: () => void | Promise<unknown>;
}

export type LibraryRailTool = Exclude<RailToolId, 'theme' | 'settings' | 'lock'>;

export function libraryRailActions(library: Library): Record<LibraryRailTool, LibraryRailAction> {
  const { view } = library.filters.value;
  const collection = isPlaceholder(library.activeTab.value);
  return {
    'new-tab': { label: 'Import books', current: false, run: () => library.pickFiles() },
    search: {
      label: 'Search books and commands',
      current: library.paletteOpen.value,
      run: () => library.openPalette(),
    },
    files: {
      label: 'All books',
      current: collection && view === 'collection',
      run: () => library.showView('collection'),
    },
    bookmarks: {
      label: 'Bookmarks',
      current: collection && view === 'bookmarks',
      run: () => library.showView('bookmarks'),
    },
    recent: {
      label: 'Recently read',
      current: collection && view === 'collection' && library.sort.value === 'last-read',
      run: async () => {
        library.setSort('last-read');
        return library.showView('collection');
      },
    },
  };
}
