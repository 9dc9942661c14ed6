// What the shell mounts and drives: the library controller and its views.
export { createLibrary, type Library, type LibraryHost, type PrefAccess } from './controller';
export { LibraryPage, type LibraryPageProps } from './library-page';
export {
  LibraryMount,
  attachToSlot,
  createSlotLibrary,
  type LibraryMountProps,
  type LibrarySlotLike,
} from './library-mount';
export { type PaneSlots } from './reading-panes';
export { type HostCommand } from './palette';
export { ImportButton } from './import-button';
export { BookSidebar } from './book-sidebar';
export { FolderImport, type FolderImportProps } from './folder-import';
export { ACCEPT_LIST, FORMAT_LIST_TEXT } from '../formats/book-files';
export { folderNameOf, FOLDER_IMPORT_RUNNING, folderImportedText } from './import/import-queue';
export { restoreRailOrder, defaultRailOrder, RAIL_LABELS, type RailOrder, type RailToolId } from './rail';
export { isPlaceholder } from './panes';
export { tabMenuItems, paneMenuItems, type LibraryMenuItem } from './menus';
export { libraryRailActions, type LibraryRailAction, type LibraryRailTool } from './rail-actions';
export { BookInfoEditor } from './book-info-editor';
