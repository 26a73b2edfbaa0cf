// Pure rules of the background schedules: when a backup is due, the stamps
// sent with backups and syncs, the sync period and the sidebar's sync text.
import { relativeTimeFromMs } from '../../model';
import type { Settings } from '../../settings';

export const DAY_MS = 86_400_000;
export const WEEK_MS = 604_800_000;
/** A burst of saves leads to one sync, this long after the last of them. */
export const SYNC_AFTER_SAVE_MS = 30_000;
export const MIN_SYNC_MINUTES = 5;

/** Whether the automatic backup should run at a start happening at `now`. */
export function backupDue(settings: Pick<Settings, 'autoBackup' | 'backupEvery' | 'lastBackup'>, now: number): boolean {
  if (!settings.autoBackup) return false;
  if (settings.backupEvery === 'start') return true;
  const period = settings.backupEvery === 'weekly' ? WEEK_MS : DAY_MS;
  return now - settings.lastBackup >= period;
}

const two = (n: number) => String(n).padStart(2, '0');

/** YYYYMMDD-HHMMSS in local time. */
export function backupStamp(at: Date): string {
  return `${at.getFullYear()}${two(at.getMonth() + 1)}${two(at.getDate())}-${two(at.getHours())}${two(at.getMinutes())}${two(at.getSeconds())}`;
}

/** YYYY-MM-DD HH:MM in local time, for sync commit messages. */
export function syncStamp(at: Date): string {
  return `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())} ${two(at.getHours())}:${two(at.getMinutes())}`;
}

/** The periodic sync's period in ms, or null when no periodic sync runs. */
export function syncPeriod(settings: Pick<Settings, 'syncMode' | 'syncMinutes' | 'syncRemote'>): number | null {
  if (settings.syncMode !== 'interval' || settings.syncRemote === '') return null;
  const minutes = Number.isFinite(settings.syncMinutes) ? settings.syncMinutes : MIN_SYNC_MINUTES;
  return Math.max(MIN_SYNC_MINUTES, minutes) * 60_000;
}

type LineSettings = Pick<Settings, 'syncRemote' | 'lastSync' | 'lastSyncStatus' | 'lastSyncMessage'>;

export interface SyncLine {
  className: string;
  text: string;
  title: string;
}

/** The sidebar's sync line, or null when sync was never set up nor run. */
export function syncLine(settings: LineSettings, syncing: boolean): SyncLine | null {
  if (settings.syncRemote === '' && settings.lastSyncStatus === '') return null;
  const status = settings.lastSyncStatus;
  return {
    className: `sync-line ${syncing ? 'busy' : status}`.trim(),
    text: syncing ? 'Syncing…' : settings.lastSync === 0 ? 'Not synced yet' : syncedText(status, settings.lastSync),
    title: settings.lastSyncMessage || 'Sync now',
  };
}

function syncedText(status: string, lastSync: number): string {
  switch (status) {
    case 'ok': {
      const age = relativeTimeFromMs(lastSync);
      return age === 'now' ? 'Synced just now' : `Synced ${age} ago`;
    }
    case 'conflict':
      return 'Synced, with conflicts';
    case 'nogit':
      return "Git isn't installed";
    default:
      return 'Sync failed';
  }
}
