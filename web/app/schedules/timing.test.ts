import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_SETTINGS } from '../../settings';
import { backupDue, backupStamp, syncLine, syncPeriod, syncStamp, DAY_MS } from './timing';

const NOW = new Date(2025, 0, 2, 3, 4, 5).getTime();
const HOUR = 3_600_000;

describe('backupDue', () => {
  it.each([
    ['off never runs', { autoBackup: false, backupEvery: 'start', lastBackup: 0 }, false],
    ['at every start', { autoBackup: true, backupEvery: 'start', lastBackup: NOW }, true],
    ['daily, 23 hours ago', { autoBackup: true, backupEvery: 'daily', lastBackup: NOW - 23 * HOUR }, false],
    ['daily, 24 hours ago', { autoBackup: true, backupEvery: 'daily', lastBackup: NOW - 24 * HOUR }, true],
    ['daily, never', { autoBackup: true, backupEvery: 'daily', lastBackup: 0 }, true],
    ['weekly, 6 days ago', { autoBackup: true, backupEvery: 'weekly', lastBackup: NOW - 6 * DAY_MS }, false],
    ['weekly, 7 days ago', { autoBackup: true, backupEvery: 'weekly', lastBackup: NOW - 7 * DAY_MS }, true],
    ['an unknown period counts as daily', { autoBackup: true, backupEvery: 'monthly', lastBackup: NOW - 25 * HOUR }, true],
  ] as const)('%s', (_, settings, due) => {
    expect(backupDue(settings as Parameters<typeof backupDue>[0], NOW)).toBe(due);
  });
});

it('stamps backups and syncs in local time with two-digit fields', () => {
  const at = new Date(2025, 0, 2, 3, 4, 5);
  expect(backupStamp(at)).toBe('20250102-030405');
  expect(syncStamp(at)).toBe('2025-01-02 03:04');
  expect(syncStamp(new Date(2025, 11, 31, 23, 59, 59))).toBe('2025-12-31 23:59');
});

describe('syncPeriod', () => {
  it.each([
    ['interval of 15 minutes', { syncMode: 'interval', syncMinutes: 15, syncRemote: 'r' }, 15 * 60_000],
    ['a floor of five minutes', { syncMode: 'interval', syncMinutes: 1, syncRemote: 'r' }, 5 * 60_000],
    ['no remote, no timer', { syncMode: 'interval', syncMinutes: 15, syncRemote: '' }, null],
    ['after saving has no timer', { syncMode: 'save', syncMinutes: 15, syncRemote: 'r' }, null],
    ['off', { syncMode: 'off', syncMinutes: 15, syncRemote: 'r' }, null],
  ] as const)('%s', (_, settings, period) => {
    expect(syncPeriod(settings)).toBe(period);
  });
});

describe('syncLine', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  const line = (patch: Partial<typeof DEFAULT_SETTINGS>, syncing = false) => syncLine({ ...DEFAULT_SETTINGS, ...patch }, syncing);

  it('is absent until sync is set up or has run', () => {
    expect(line({})).toBeNull();
    expect(line({ lastSyncStatus: 'error', lastSync: NOW })).not.toBeNull();
  });

  it.each([
    ['never synced', { syncRemote: 'r' }, false, 'sync-line', 'Not synced yet', 'Sync now'],
    ['busy', { syncRemote: 'r', lastSyncStatus: 'ok', lastSync: NOW }, true, 'sync-line busy', 'Syncing…', 'Sync now'],
    ['just now', { syncRemote: 'r', lastSyncStatus: 'ok', lastSync: NOW - 20_000, lastSyncMessage: 'Synced' }, false, 'sync-line ok', 'Synced just now', 'Synced'],
    ['minutes ago', { syncRemote: 'r', lastSyncStatus: 'ok', lastSync: NOW - 5 * 60_000 }, false, 'sync-line ok', 'Synced 5m ago', 'Sync now'],
    ['with conflicts', { syncRemote: 'r', lastSyncStatus: 'conflict', lastSync: NOW, lastSyncMessage: '1 note changed in two places.' }, false, 'sync-line conflict', 'Synced, with conflicts', '1 note changed in two places.'],
    ['no git', { syncRemote: 'r', lastSyncStatus: 'nogit', lastSync: NOW }, false, 'sync-line nogit', "Git isn't installed", 'Sync now'],
    ['failed', { syncRemote: 'r', lastSyncStatus: 'error', lastSync: NOW, lastSyncMessage: 'boom' }, false, 'sync-line error', 'Sync failed', 'boom'],
    ['an unknown status fails', { syncRemote: 'r', lastSyncStatus: 'weird', lastSync: NOW }, false, 'sync-line weird', 'Sync failed', 'Sync now'],
  ] as const)('%s', (_, patch, syncing, className, text, title) => {
    expect(line(patch, syncing)).toEqual({ className, text, title });
  });
});
