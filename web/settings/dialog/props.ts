// What the workspace hands the settings dialog.
import type { Family, Settings, SettingsPatch } from '../record';
import type { ThemeMode } from './model';

export interface SettingsDialogProps {
  settings: Settings;
  /** Updates the settings with a patch; it is stored at once. */
  onChange(patch: SettingsPatch): void;
  /** The current theme mode. */
  mode: ThemeMode;
  /** Sets theme mode and family together. */
  onTheme(mode: ThemeMode, family: Family): void;
  /** The notes root's full path, or empty while unknown. */
  rootPath: string;
  onOpenFolder(): void;
  /** Runs a backup; resolves to the new backup's name or fails with the host's error. */
  onBackupNow(): Promise<string>;
  onOpenBackups(): void;
  /** The existing backups' names, oldest first. */
  listBackups(): Promise<string[]>;
  /** Closes the dialog, then starts an import. */
  onImport(): void;
  onClose(): void;
  /** Opens a web address in the user's browser. */
  onOpenUrl(url: string): void;
  /** The section shown first ("general" when absent or unknown). */
  initial?: string;
  syncing: boolean;
  onSyncNow(): void;
  /** Whether Git is installed: null until known. */
  gitOk: boolean | null;
}
