// Settings: the record of user preferences, its storage and the live store.
export {
  DEFAULT_SETTINGS,
  SETTINGS_KEY,
  browserStorage,
  loadSettings,
  saveSettings,
  mergeSettings,
  type Settings,
  type SettingsPatch,
  type Family,
  type PreviewWidth,
  type BackupEvery,
  type SyncMode,
  type KeyValueStorage,
} from './record';
export {
  createSettingsStore,
  settingsStore,
  getSettings,
  updateSettings,
  useSettings,
  useSetting,
  type SettingsStore,
} from './store';
export type { SettingsDialogProps } from './dialog';

/** The settings dialog's code, loaded the first time it opens so that the first paint does not carry it. */
export const loadSettingsDialog = () => import('./dialog');
