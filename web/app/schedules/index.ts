// Background schedules: backups, Git sync and the sidebar's sync line.
export { backupDue, backupStamp, syncStamp, syncPeriod, syncLine, SYNC_AFTER_SAVE_MS, MIN_SYNC_MINUTES, DAY_MS, WEEK_MS } from './timing';
export { scheduleSlice, type ScheduleState, type ScheduleActions, type ScheduleSettings, type ScheduleTimers } from './slice';
export { SyncLine } from './SyncLine';
