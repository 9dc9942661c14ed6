// The reading view's public surface for the library.
export { ReadingView, type ReadingViewProps } from './reading-view';
export { ReadingController, type ReadingInputs, type RequestedJump, type StoredFile } from './controller';
export { SaveLoop, SAVE_DELAY_MS, type SaveReading, type SaveStatus } from './save-loop';
export {
  RECOVERY_FILE,
  dispatchSave,
  recoveryText,
  registerReadingWork,
  type UnsavedWork,
  type UnsavedWorkRegistry,
} from './unsaved';
export { effectiveOptions, DEFAULT_OPTIONS, type EffectiveOptions } from './options';
export { progressPercent, stateFromDetails } from './position';
export { BookReading, type BookReadingProps } from './book-reading';
export { UnsavedWorkPanel, UNSAVED_WORK_NOTE } from './unsaved-work-panel';
