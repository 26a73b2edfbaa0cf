// The settings record: every user preference plus a few remembered facts
// (last backup, last sync), kept as one JSON object under "settings" in the
// page's stored keys (held by the host, see platform/storage).
import { storedKeys, type KeyValueStorage } from '../platform';

export type Family = 'solid' | 'acrylic';
export type PreviewWidth = 'normal' | 'wide' | 'full';
export type BackupEvery = 'start' | 'daily' | 'weekly';
export type SyncMode = 'off' | 'save' | 'interval';

export interface Settings {
  animations: boolean;
  devLogOnStart: boolean;
  confirmDelete: boolean;
  family: Family;
  /** Percent, 0 to 100. */
  acrylicOpacity: number;
  /** Pixels. */
  editorFontSize: number;
  lineNumbers: boolean;
  lineWrap: boolean;
  slashMenu: boolean;
  /** Pixels. */
  previewFontSize: number;
  previewWidth: PreviewWidth;
  mermaid: boolean;
  math: boolean;
  emoji: boolean;
  autoBackup: boolean;
  backupEvery: BackupEvery;
  backupKeep: number;
  /** Milliseconds since the epoch; 0 means never. */
  lastBackup: number;
  syncRemote: string;
  syncBranch: string;
  syncMode: SyncMode;
  syncMinutes: number;
  /** Milliseconds since the epoch; 0 means never. */
  lastSync: number;
  lastSyncStatus: string;
  lastSyncMessage: string;
  codeLineNumbers: boolean;
}

/** A change to the record: only the keys given are replaced. */
export type SettingsPatch = Partial<Settings>;

export const SETTINGS_KEY = 'settings';

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  animations: true,
  devLogOnStart: false,
  confirmDelete: true,
  family: 'solid',
  acrylicOpacity: 70,
  editorFontSize: 14,
  lineNumbers: true,
  lineWrap: true,
  slashMenu: true,
  previewFontSize: 15.5,
  previewWidth: 'normal',
  mermaid: true,
  math: true,
  emoji: true,
  autoBackup: true,
  backupEvery: 'daily',
  backupKeep: 10,
  lastBackup: 0,
  syncRemote: '',
  syncBranch: 'main',
  syncMode: 'off',
  syncMinutes: 15,
  lastSync: 0,
  lastSyncStatus: '',
  lastSyncMessage: '',
  codeLineNumbers: false,
});

export type { KeyValueStorage };

/**
 * Where the page's stored keys live: the host's copy once it has been read at
 * start, else the page's local storage, or null where neither can be reached.
 */
export function browserStorage(): KeyValueStorage | null {
  const host = storedKeys();
  if (host) return host;
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Reads the stored record laid over the defaults. Stored values win, missing keys
 * take their defaults and unknown keys are kept (a newer build may have written
 * them). Values are not checked against their types. Anything unreadable gives a
 * fresh copy of the defaults.
 */
export function loadSettings(storage: KeyValueStorage | null = browserStorage()): Settings {
  let text: string | null = null;
  try {
    text = storage?.getItem(SETTINGS_KEY) ?? null;
  } catch {
    text = null;
  }
  if (!text) return { ...DEFAULT_SETTINGS };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ...DEFAULT_SETTINGS };
  }
  // A number, text, array or null would otherwise spread nonsense keys
  // ("0", "1", ...) into the record or nothing at all; treat it as corrupt.
  if (!isPlainObject(parsed)) return { ...DEFAULT_SETTINGS };
  return { ...DEFAULT_SETTINGS, ...parsed } as Settings;
}

/** Writes the whole record. A failed write (storage full or unavailable) is ignored. */
export function saveSettings(
  settings: Settings,
  storage: KeyValueStorage | null = browserStorage(),
): void {
  try {
    storage?.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // The in-memory record stays current; the next change tries again.
  }
}

/** The record with the patch's keys laid over it. Keys given as undefined change nothing. */
export function mergeSettings(current: Settings, patch: SettingsPatch): Settings {
  const given = Object.entries(patch).filter(([, value]) => value !== undefined);
  return { ...current, ...Object.fromEntries(given) };
}
