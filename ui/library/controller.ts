// The library of one window, without its views: the books of the current
// state, filters and sort, tabs and panes, the import queue, the details
// sidebar and the alert line, and the flush that guards every navigation.
// Views read its signals and call its actions; the shell supplies the host.
import { batch, computed, signal, type ReadonlySignal } from '@preact/signals';
import {
  detailsText,
  findProperty,
  SERIES_PROPERTY_ID,
  type Dispatch,
  type Notebook,
  type VaultState,
} from '../records';
import { decodeBase64 } from '../kit/base64';
import { heldWhile } from '../kit/held-while';
import { dispatchSave, type UnsavedWorkRegistry } from '../reading/unsaved';
import type { SaveReading } from '../reading/save-loop';
import type { RequestedJump } from '../reading/controller';
import type { ImportEnvironment, ImportFile } from './import/import-book';
import { ImportQueue, type PassSummary } from './import/import-queue';
import { bookFiles } from '../formats/book-files';
import { errorMessage, MSG } from '../formats/messages';
import { toggleBookmark } from './bookmarks';
import { strictDispatch } from './dispatching';
import { flushLibrary, type FlushSteps } from './flush';
import { formatChoices, libraryList } from './listing';
import { NO_FILTERS, readSort, type LibraryBook, type LibraryFilters, type LibrarySort } from './model';
import { NOTEBOOK_GONE, notebookIndex } from './notebook';
import * as panes from './panes';
import { waitUntilReady } from './readiness';
import { restoreRailOrder, sameRailOrder, type RailOrder } from './rail';
import { isActiveBook, libraryBooks } from './source';
import { createCoverMaker, type CoverMaker } from '../formats/covers';
import { createCoverStore } from './covers';
import { createTypeAhead, type TypeAhead, type TypedAhead } from './palette-typeahead';

export const ORIGINAL_UNAVAILABLE = 'The original file is unavailable for this book.';
export const REMOVE_FALLBACK = 'Could not remove this book';
export const BOOKMARK_FALLBACK = 'Could not update your bookmarks';

export interface PrefAccess {
  get(key: string): unknown;
  set(key: string, value: unknown): void;
}

export interface LibraryHost {
  state: ReadonlySignal<VaultState>;
  /** The notebook of the document the backend last adopted or committed. */
  notebook: ReadonlySignal<Notebook | undefined>;
  /** The backend has delivered its first state. */
  ready: ReadonlySignal<boolean>;
  dispatch: Dispatch;
  prefs: PrefAccess;
  convertBook: ImportEnvironment['convertBook'];
  /** Flush steps the unsaved-work registry and the backend own. */
  saveUnsavedWork(): Promise<void>;
  vaultIdle(): Promise<void>;
  retryPreferences(): Promise<void>;
  /** Where long-lived editors list their unsaved work. */
  unsavedWork?: UnsavedWorkRegistry;
  /** Makes cover thumbnails; the real workers unless a test brings its own. */
  coverMaker?: CoverMaker;
  /**
   * Whether this window's tabs and panes are kept in `read.workspace` and
   * reopened from it. A window opened on one book leaves the workspace of
   * the main window alone.
   */
  rememberWorkspace?: boolean;
}

/** Preference key of the open tabs and panes. */
export const WORKSPACE_PREF = 'read.workspace';
/** Tab changes come in bursts (closing a pane, a removal); one vault write covers them. */
const WORKSPACE_WRITE_DELAY_MS = 250;

/** How the collection shows its books: rows, or a grid of covers (`read.libraryView`). */
export type LibraryLayout = 'list' | 'grid';

export function readLibraryLayout(value: unknown): LibraryLayout {
  return value === 'grid' ? 'grid' : 'list';
}

export const BOOK_INFO_FALLBACK = 'Could not save book information';

/** What the author and series editor saw when it opened: the base of its save. */
export interface BookInfoBase {
  details: string | null;
  series: string;
}

export interface BookInfo {
  author: string;
  series: { name: string; position: string };
}

export interface OriginalFile {
  name: string;
  mime: string;
  bytes: Uint8Array<ArrayBuffer>;
}

export function createLibrary(host: LibraryHost) {
  const dispatch = strictDispatch(host.dispatch, MSG.couldNotImport);
  const queue = new ImportQueue({
    ready: () => host.ready.peek(),
    setImportFolder: (name) => host.prefs.set('read.importFolder', name),
    attachments: () => host.notebook.peek()?.attachments ?? [],
    dispatch: (name, args) => dispatch(name, args),
    convertBook: host.convertBook,
  });

  const layout = signal<panes.PaneLayout>(panes.initialLayout([]));
  const filters = signal<LibraryFilters>(NO_FILTERS);
  const sort = signal<LibrarySort>(readSort(host.prefs.get('read.librarySort')));
  const rail = signal<RailOrder>(restoreRailOrder(host.prefs.get('read.rail')));
  const libraryLayout = signal<LibraryLayout>(readLibraryLayout(host.prefs.get('read.libraryView')));
  // Stored files by id, looked up once per notebook the backend adopts.
  let filesOf: { notebook: Notebook | undefined; byId: Map<string, string> } | null = null;
  const covers = createCoverStore({
    maker: host.coverMaker ?? createCoverMaker(),
    fileData: (id) => {
      const notebook = host.notebook.peek();
      const known =
        filesOf && filesOf.notebook === notebook
          ? filesOf
          : { notebook, byId: new Map((notebook?.attachments ?? []).map((a) => [a.id, a.data])) };
      filesOf = known;
      return known.byId.get(id);
    },
  });
  const detailsFor = signal<string | null>(null);
  const alert = signal('');
  // Where a file the user asked for went (or that it was not saved).
  const notice = signal('');
  const paletteOpen = signal(false);
  // Made on the first open: the library also runs where there is no window (unit tests).
  let typeAhead: TypeAhead | null = null;
  /** Grows each time the vault starts locking: open confirmations close (as cancelled). */
  const dialogsDismissed = signal(0);
  // The book whose reading view is in focus mode: all other chrome steps aside.
  const focusReading = signal<string | null>(null);
  const notebookOpen = signal(false);
  /** Jumps handed to a book's reading view (a passage from the notebook), until it reports them made. */
  const jumps = signal<ReadonlyMap<string, RequestedJump>>(new Map());
  /** Asks the page's import input to open its file picker. */
  const pickerRequests = signal(0);

  // While an import runs, every stored book is a new state: the list, the
  // sidebar and the counts take it in at most a few times a second (and at
  // once when the import ends) instead of rendering and laying out again for
  // each book. Reading views and actions read the state itself.
  const importing = computed(() => queue.view.value.running);
  const shown = heldWhile(() => ({ state: host.state.value, notebook: host.notebook.value }), importing, {
    same: (a, b) => a.state === b.state && a.notebook === b.notebook,
  });
  const books = computed(() => libraryBooks(shown.value.value.state, shown.value.value.notebook));
  const list = computed(() => libraryList(books.value, filters.value, sort.value));
  const formats = computed(() => formatChoices(books.value));
  const activeTab = computed(() => panes.activeTab(layout.value));
  // The notebook searches the books in library order: the collection's sort, no filters.
  const notebookMarks = computed(() =>
    notebookIndex(libraryList(books.value, NO_FILTERS, sort.value), shown.value.value.notebook?.reading),
  );
  // Reads `.value`, so a view that looks a book up re-renders when the book changes.
  const bookById = (id: string): LibraryBook | undefined => books.value.find((b) => b.id === id);

  let storedPins: readonly string[] = [];
  const rememberWorkspace = host.rememberWorkspace ?? true;
  // The workspace as last handed to the vault (JSON), and the write waiting to go.
  let storedLayout = '';
  let layoutTimer: ReturnType<typeof setTimeout> | undefined;
  let restored = false;
  const writeWorkspace = () => {
    clearTimeout(layoutTimer);
    layoutTimer = undefined;
    // Until the stored workspace is read back, the layout is only the start-up one.
    if (!rememberWorkspace || !restored) return;
    const value = panes.storedWorkspace(layout.peek());
    const text = JSON.stringify(value);
    if (text === storedLayout) return;
    storedLayout = text;
    host.prefs.set(WORKSPACE_PREF, value);
  };
  /** Replaces the layout; pins go to the vault whenever their order changes, the workspace shortly after. */
  const setLayout = (next: panes.PaneLayout) => {
    layout.value = next;
    const pins = next.pinned;
    if (pins.length !== storedPins.length || pins.some((id, i) => id !== storedPins[i])) {
      storedPins = pins;
      host.prefs.set('read.pinned', [...pins]);
    }
    if (rememberWorkspace && restored && layoutTimer === undefined)
      layoutTimer = setTimeout(writeWorkspace, WORKSPACE_WRITE_DELAY_MS);
  };

  // Reading views save through the library, so its flush can wait for every
  // save in flight; a refusal comes back to the view, which shows it.
  const pendingSaves = new Set<Promise<void>>();
  const quietSave = dispatchSave(host.dispatch);
  const saveReading: SaveReading = (id, state, base) => {
    const saving = quietSave(id, state, base);
    pendingSaves.add(saving);
    const forget = () => void pendingSaves.delete(saving);
    saving.then(forget, forget);
    return saving;
  };

  const steps: FlushSteps = {
    importsIdle: () => queue.idle(),
    readingSavesSettled: async () => {
      while (pendingSaves.size > 0) await Promise.allSettled([...pendingSaves]);
    },
    pendingImports: () => queue.pendingMessage(),
    saveUnsavedWork: () => host.saveUnsavedWork(),
    vaultIdle: () => host.vaultIdle(),
    retryPreferences: () => {
      // A lock or a close must not lose the last tab change to the write delay.
      writeWorkspace();
      return host.retryPreferences();
    },
  };

  const flush = () => flushLibrary(steps);
  /**
   * The flush of a lock or a window close: everything is saved as for a
   * navigation, but failed imports (kept only in memory) do not hold the
   * vault open.
   */
  const flushForLock = () => flushLibrary({ ...steps, pendingImports: () => null });

  /** Runs `go` after a successful flush; a failure stays in the alert line and nothing moves. */
  async function navigate(go: () => void | Promise<void>): Promise<boolean> {
    try {
      await flush();
    } catch (error) {
      alert.value = errorMessage(error, 'Could not save your changes. Try again.');
      return false;
    }
    alert.value = '';
    await go();
    return true;
  }

  /** Layout changes that refuse (pane limits) report in the alert line. */
  function change(update: (current: panes.PaneLayout) => panes.PaneLayout): boolean {
    try {
      setLayout(update(layout.peek()));
      return true;
    } catch (error) {
      alert.value = errorMessage(error, 'Could not change the panes');
      return false;
    }
  }

  /** The current pane shows the collection: its placeholder tab, or a new one. */
  function showCollection(): void {
    const current = layout.peek();
    const pane = current.panes[current.current];
    const placeholder = pane?.tabs.find(panes.isPlaceholder);
    setLayout(placeholder ? panes.focusTab(current, placeholder) : panes.newTab(current));
  }

  return {
    queue,
    layout: layout as ReadonlySignal<panes.PaneLayout>,
    filters: filters as ReadonlySignal<LibraryFilters>,
    sort: sort as ReadonlySignal<LibrarySort>,
    rail: rail as ReadonlySignal<RailOrder>,
    libraryLayout: libraryLayout as ReadonlySignal<LibraryLayout>,
    covers,
    /** Shows the collection as rows or as a grid of covers; the choice is kept in the vault. */
    setLibraryLayout(next: LibraryLayout): void {
      libraryLayout.value = next;
      host.prefs.set('read.libraryView', next);
    },
    /** Lets go of what the library holds in memory beyond the vault state (cover thumbnails). */
    dispose(): void {
      shown.dispose();
      typeAhead?.take();
      clearTimeout(layoutTimer);
      layoutTimer = undefined;
      filesOf = null;
      covers.dispose();
    },
    detailsFor: detailsFor as ReadonlySignal<string | null>,
    alert: alert as ReadonlySignal<string>,
    notice: notice as ReadonlySignal<string>,
    paletteOpen: paletteOpen as ReadonlySignal<boolean>,
    dialogsDismissed: dialogsDismissed as ReadonlySignal<number>,
    /**
     * The vault is locking: every dialog of the library closes, so none is
     * left over the lock curtain (a modal would make it inert) and none
     * waits to act on a vault that is going away.
     */
    dismissDialogs(): void {
      typeAhead?.take();
      batch(() => {
        paletteOpen.value = false;
        notebookOpen.value = false;
        dialogsDismissed.value = dialogsDismissed.peek() + 1;
      });
    },
    notebookOpen: notebookOpen as ReadonlySignal<boolean>,
    notebookIndex: notebookMarks,
    jumps: jumps as ReadonlySignal<ReadonlyMap<string, RequestedJump>>,
    pickerRequests: pickerRequests as ReadonlySignal<number>,
    focusReading: focusReading as ReadonlySignal<string | null>,
    /** A reading view entering or leaving focus mode; a book that leaves it ends only its own. */
    setFocusReading(bookId: string, on: boolean): void {
      if (on) focusReading.value = bookId;
      else if (focusReading.peek() === bookId) focusReading.value = null;
    },
    /** Opens the palette; what is typed until its field has the focus is kept for it. */
    openPalette(): void {
      if (paletteOpen.peek()) return;
      if (typeof window !== 'undefined') {
        typeAhead ??= createTypeAhead(window, () => (paletteOpen.value = false));
        typeAhead.start();
      }
      paletteOpen.value = true;
    },
    closePalette(): void {
      typeAhead?.take();
      paletteOpen.value = false;
    },
    /** What was typed since the palette was asked for; the palette's field takes it over. */
    takeTypedAhead(): TypedAhead {
      return typeAhead?.take() ?? { text: '', enter: false };
    },
    /** "Annotation notebook" (book tab header, palette): a navigation, so everything is saved first. */
    openNotebook(): Promise<boolean> {
      return navigate(() => {
        notebookOpen.value = true;
      });
    },
    closeNotebook(): void {
      notebookOpen.value = false;
    },

    /**
     * "Open original passage": saves everything, reads the mark again from
     * the stored state and opens its book there. Returns the sentence to show
     * when it cannot, else null.
     */
    async openPassage(bookId: string, markId: string): Promise<string | null> {
      try {
        await flush();
      } catch (error) {
        return errorMessage(error, 'Could not save your changes. Try again.');
      }
      const mark = host.notebook.peek()?.reading?.[bookId]?.marks.find((m) => m.id === markId);
      if (!mark || !isActiveBook(host.state.peek(), bookId)) return NOTEBOOK_GONE;
      const jump: RequestedJump = { section: mark.section, offset: mark.offset };
      if (mark.anchor !== undefined) jump.anchor = mark.anchor;
      batch(() => {
        notebookOpen.value = false;
        detailsFor.value = null;
        alert.value = '';
        jumps.value = new Map(jumps.peek()).set(bookId, jump);
        setLayout(panes.openBook(layout.peek(), bookId));
      });
      return null;
    },
    /** The book's view made the jump it was handed. */
    jumpDone(bookId: string): void {
      if (!jumps.peek().has(bookId)) return;
      const next = new Map(jumps.peek());
      next.delete(bookId);
      jumps.value = next;
    },

    /** "Import books" from the rail or the palette: opens the file picker. */
    pickFiles(): void {
      pickerRequests.value = pickerRequests.peek() + 1;
    },
    books,
    list,
    formats,
    activeTab,
    bookById,
    unsavedWork: host.unsavedWork,
    state: host.state,
    notebook: host.notebook,
    saveReading,

    /** Reads rail order and sort again, as after a reload from another window. */
    applyPrefs(): void {
      batch(() => {
        sort.value = readSort(host.prefs.get('read.librarySort'));
        // Called on every change of the document (each stored book, each
        // reading save): an order read again as a new but equal object must
        // not render the rail and the whole workspace around it again.
        const order = restoreRailOrder(host.prefs.get('read.rail'));
        if (!sameRailOrder(order, rail.peek())) rail.value = order;
        libraryLayout.value = readLibraryLayout(host.prefs.get('read.libraryView'));
      });
    },

    /**
     * On the first state: the tabs and panes this window had open come back
     * (`read.workspace`), pinned tabs of active books first in the first pane.
     */
    restoreWorkspace(): void {
      const state = host.state.peek();
      const isActive = (id: string) => isActiveBook(state, id);
      const pins = panes.restorePins(host.prefs.get('read.pinned'), isActive);
      storedPins = pins;
      // The list shows before the first state is ready; a book opened in that
      // moment stays open after the restored tabs, and keeps the focus.
      const before = layout.peek();
      let next: panes.PaneLayout = rememberWorkspace
        ? panes.restoreLayout(host.prefs.get(WORKSPACE_PREF), pins, isActive)
        : panes.initialLayout(pins);
      const fromVault = next;
      for (const id of before.panes.flatMap((pane) => pane.tabs)) {
        if (!panes.isPlaceholder(id) && isActiveBook(state, id)) next = panes.openBook(next, id);
      }
      const active = panes.activeTab(before);
      if (!panes.isPlaceholder(active) && panes.findTab(next, active) >= 0)
        next = panes.focusTab(next, active);
      restored = true;
      storedLayout = JSON.stringify(panes.storedWorkspace(fromVault));
      setLayout(next);
    },

    whenReady: () => waitUntilReady(() => host.ready.peek()),
    flush,
    flushForLock,
    navigate,
    dismissAlert(): void {
      alert.value = '';
    },
    showAlert(message: string): void {
      alert.value = message;
    },
    showNotice(message: string): void {
      notice.value = message;
    },

    setFilters(patch: Partial<LibraryFilters>): void {
      filters.value = { ...filters.peek(), ...patch };
    },
    resetFilters(): void {
      filters.value = { ...NO_FILTERS, view: filters.peek().view };
    },
    setSort(next: LibrarySort): void {
      sort.value = next;
      host.prefs.set('read.librarySort', next);
    },

    /** Switches between the collection and the Bookmarks view (a navigation). */
    showView(view: LibraryFilters['view']): Promise<boolean> {
      return navigate(() => {
        filters.value = { ...filters.peek(), view };
        showCollection();
      });
    },

    /** "All books": the current pane shows the collection. */
    showAllBooks(): Promise<boolean> {
      return navigate(showCollection);
    },

    openBook(id: string): Promise<boolean> {
      return navigate(() => {
        detailsFor.value = null;
        setLayout(panes.openBook(layout.peek(), id));
      });
    },
    focusTab(id: string): Promise<boolean> {
      return navigate(() => setLayout(panes.focusTab(layout.peek(), id)));
    },
    closeTab(id: string): Promise<boolean> {
      return navigate(() => setLayout(panes.closeTab(layout.peek(), id)));
    },
    cycleTab(step: 1 | -1): Promise<boolean> {
      return navigate(() => setLayout(panes.cycleTab(layout.peek(), step)));
    },
    newTab: () => change(panes.newTab),
    openNewPane: () => change(panes.openNewPane),
    closePane: (index: number) => navigate(() => void change((l) => panes.closePane(l, index))),
    moveTab: (id: string, target: number | 'new') => change((l) => panes.moveTab(l, id, target)),
    splitTab: (id: string) => change((l) => panes.splitTab(l, id)),
    togglePin: (id: string) => change((l) => panes.togglePin(l, id)),
    focusPane: (index: number) => change((l) => panes.focusPane(l, index)),

    openDetails(id: string): void {
      detailsFor.value = id;
    },
    closeDetails(): void {
      detailsFor.value = null;
    },

    importFiles(files: readonly ImportFile[], folderName?: string): Promise<PassSummary> {
      return queue.importFiles(files, folderName);
    },

    async toggleBookmark(bookId: string): Promise<void> {
      const change = toggleBookmark(host.notebook.peek()?.bookmarks ?? [], bookId);
      try {
        await strictDispatch(host.dispatch, BOOKMARK_FALLBACK)('kavra.bookmark.change', change);
      } catch (error) {
        alert.value = errorMessage(error, BOOKMARK_FALLBACK);
      }
    },

    /** Removes a book after the view asked "Remove book?"; its tabs close with it. */
    removeBook(id: string): Promise<boolean> {
      return navigate(async () => {
        try {
          await strictDispatch(host.dispatch, REMOVE_FALLBACK)('kavra.book.remove', { id });
        } catch (error) {
          alert.value = errorMessage(error, REMOVE_FALLBACK);
          return;
        }
        if (detailsFor.peek() === id) detailsFor.value = null;
        setLayout(panes.closeBookTabs(layout.peek(), id));
      });
    },

    bookInfoBase(id: string): BookInfoBase {
      const properties = host.state.peek().recs.get(id)?.body?.properties;
      const series = findProperty(properties, SERIES_PROPERTY_ID);
      return { details: detailsText(properties), series: series ? String(series.value) : 'null' };
    },

    /** Runs `read.metadata.edit`; rejects with the refusal's message. */
    async saveBookInfo(id: string, base: BookInfoBase, info: BookInfo): Promise<void> {
      await strictDispatch(host.dispatch, BOOK_INFO_FALLBACK)('read.metadata.edit', {
        id,
        expectedDetails: base.details,
        expectedSeries: base.series,
        author: info.author,
        series: info.series,
      });
    },

    /** The stored file, decoded, for "Save original file". */
    originalFile(bookId: string): OriginalFile {
      const file = bookFiles(host.notebook.peek()).get(bookId);
      if (!file) throw new Error(ORIGINAL_UNAVAILABLE);
      return { name: file.name, mime: file.mime, bytes: decodeBase64(file.data) };
    },
  };
}

export type Library = ReturnType<typeof createLibrary>;
