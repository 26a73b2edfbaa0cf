// The application: its root component and controller.
export { App, closeExportMenu, openSettingsAt } from './App';
export {
  createController,
  AUTOSAVE_MS,
  TOAST_MS,
  type App as AppModel,
  type AppState,
  type AppActions,
  type Controller,
  type ControllerOptions,
  type ControllerSettings,
  type EditorHandle,
  type NoteEdit,
  type SaveState,
  type Timers,
} from './controller';
export { createBridge, type Bridge, type NoteEntry } from './bridge';
export { ControllerContext, useApp, useController } from './context';
export {
  shownNotes,
  createShownNotes,
  filterKey,
  compareText,
  sortNotes,
  defaultFolder,
  viewFolder,
  templateNotes,
  countNotes,
  notebookChoices,
  VIEWS,
  type ListFilter,
  type View,
} from './select';
