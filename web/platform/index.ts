// The one module that knows about the host and the window shell. Everything
// else in the front end reaches them through what is exported here.
export { invoke, saveImage, assetUrl, sendOnUnload, type Args } from './ipc';
export { listHeads, type ListedEntry, type Listing } from './listing';
export { listenForChanges, type ChangeChannel, type ChangeHandlers, type OutsideChanges } from './events';
export { isWindowMode, onBeforeClose } from './shell';
export { reportStartTimings } from './timing';
export { tellSettled } from './settled';
export { loadStoredKeys, storedKeys, type KeyValueStorage } from './storage';
export {
  isMaximized,
  onResized,
  minimize,
  toggleMaximize,
  closeWindow,
  startDragging,
  setEffects,
  clearEffects,
  type WindowEffect,
} from './window';
export { onFileDrop } from './drop';
export {
  openFileDialog,
  saveFileDialog,
  message,
  confirm,
  type FileFilter,
  type DialogKind,
  type OpenDialogOptions,
  type SaveDialogOptions,
  type MessageOptions,
} from './dialogs';
export { openUrl, installLinkInterceptor } from './opener';
