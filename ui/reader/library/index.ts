// What the shell mounts and drives: the library controller and its views.
export { createLibrary, type Library, type LibraryHost, type PrefAccess } from './controller';
export { LibraryPage, type LibraryPageProps } from './LibraryPage';
export {
  LibraryMount,
  attachToSlot,
  createSlotLibrary,
  type LibraryMountProps,
  type LibrarySlotLike,
} from './LibraryMount';
export { type PaneSlots } from './ReadingPanes';
export { ImportButton } from './ImportButton';
export { BookSidebar } from './BookSidebar';
export { FolderImport, type FolderImportProps } from './FolderImport';
export { ACCEPT_LIST, FORMAT_LIST_TEXT } from '../import/formats';
export { folderNameOf, FOLDER_IMPORT_RUNNING, folderImportedText } from '../import/importQueue';
export { restoreRailOrder, defaultRailOrder, RAIL_LABELS, type RailOrder, type RailToolId } from './rail';
export { isPlaceholder } from './panes';
export { tabMenuItems, paneMenuItems, type LibraryMenuItem } from './menus';
export { libraryRailActions, type LibraryRailAction, type LibraryRailTool } from './railActions';
export { BookInfoEditor } from './BookInfoEditor';
