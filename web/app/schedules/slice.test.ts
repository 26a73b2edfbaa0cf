import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseNote, serializeNote } from '../../model';
import { createSettingsStore, type Settings } from '../../settings';
import { createController } from '../controller';
import { FakeBridge } from '../fakeBridge';

const NOW = new Date(2025, 5, 7, 8, 9, 10);
const NOTE = serializeNote({ title: 'A', status: 'active', tags: [], pinned: false, created: '2025-01-01T00:00:00', updated: '2025-01-01T00:00:00', body: 'first\n' });

function memoryStorage() {
  const items = new Map<string, string>();
  return { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v), removeItem: (k: string) => void items.delete(k) };
}

function setup(settings: Partial<Settings> = {}, withStartBackup = false) {
  const bridge = new FakeBridge({ 'inbox/a.md': NOTE });
  const store = createSettingsStore(memoryStorage());
  store.update({ autoBackup: false, ...settings });
  const opened: string[] = [];
  const controller = createController({
    bridge,
    settings: store,
    openSettings: (section) => opened.push(section),
    getSettings: () => ({ confirmDelete: true, devLogOnStart: false }),
    pageEvents: { attach: () => () => {} },
    ...(withStartBackup ? {} : { startBackup: () => {} }),
  });
  const app = () => controller.getState();
  const count = (command: string) => bridge.commands().filter((c) => c === command).length;
  return { bridge, store, app, opened, count, settings: () => store.get() };
}

async function started(t: ReturnType<typeof setup>) {
  t.app().start();
  await vi.advanceTimersByTimeAsync(0);
  return t;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe('backups', () => {
  it('takes the automatic backup at start when due and records when', async () => {
    const t = await started(setup({ autoBackup: true, backupEvery: 'start', backupKeep: 7 }, true));
    expect(t.bridge.calls.filter(([c]) => c === 'backup_now')).toEqual([['backup_now', '20250607-080910', 7]]);
    expect(t.settings().lastBackup).toBe(NOW.getTime());
  });

  it('skips the automatic backup when not due, and a failed one is silent and tried again next start', async () => {
    const fresh = await started(setup({ autoBackup: true, backupEvery: 'daily', lastBackup: NOW.getTime() - 23 * 3_600_000 }, true));
    expect(fresh.count('backup_now')).toBe(0);

    const t = setup({ autoBackup: true, backupEvery: 'daily', lastBackup: 0 }, true);
    t.bridge.failNext('backup_now', 'disk full');
    await started(t);
    expect(t.count('backup_now')).toBe(1);
    expect(t.settings().lastBackup).toBe(0);
    expect(t.app().toast).toBe('');
  });

  it('runBackup answers the name and records the time; a failure passes the host text on', async () => {
    const t = await started(setup({ backupKeep: 3 }));
    await expect(t.app().runBackup()).resolves.toBe('TAVLO-20250607-080910');
    expect(t.settings().lastBackup).toBe(NOW.getTime());
    t.bridge.failNext('backup_now', 'No space left on device (os error 28)');
    await expect(t.app().runBackup()).rejects.toBe('No space left on device (os error 28)');
  });
});

describe('syncNow', () => {
  it('writes the pending edit, keeps a forced snapshot, syncs, records and re-reads', async () => {
    const t = await started(setup({ syncRemote: '/srv/notes.git', syncBranch: '' }));
    t.app().editCurrent({ body: 'typed\n' });
    await t.app().syncNow();
    const order = t.bridge.commands().slice(-5);
    // The write's own snapshot, then the forced one before the sync.
    expect(order).toEqual(['write_file', 'snapshot', 'snapshot', 'git_sync', 'list_heads']);
    const forced = t.bridge.calls.filter(([c, , , force]) => c === 'snapshot' && force === true);
    expect(forced).toHaveLength(1);
    expect(parseNote('inbox/a.md', String(forced[0][2])).body).toBe('typed\n');
    expect(t.bridge.calls.find(([c]) => c === 'git_sync')).toEqual(['git_sync', '/srv/notes.git', 'main', '2025-06-07 08:09']);
    expect(t.settings()).toMatchObject({ lastSync: NOW.getTime(), lastSyncStatus: 'ok', lastSyncMessage: 'Synced' });
    expect(t.app()).toMatchObject({ toast: 'Synced', syncing: false });
  });

  it.each([
    ['ok, quiet: no toast', 'ok', 'Synced', true, ''],
    ['conflict, quiet: the message', 'conflict', '1 note changed in two places.', true, '1 note changed in two places.'],
    ['error, quiet: the message', 'error', 'Could not resolve host', true, 'Could not resolve host'],
  ])('%s', async (_, status, message, quiet, toast) => {
    const t = await started(setup({ syncRemote: 'r' }));
    t.bridge.syncResult = { status, message, conflicts: [] };
    await t.app().syncNow(quiet);
    expect(t.app().toast).toBe(toast);
    expect(t.settings().lastSyncStatus).toBe(status);
  });

  it('a nogit result marks Git as missing', async () => {
    const t = await started(setup({ syncRemote: 'r' }));
    t.bridge.syncResult = { status: 'nogit', message: 'Git is not installed.', conflicts: [] };
    await t.app().syncNow(true);
    expect(t.app().gitOk).toBe(false);
  });

  it('a failed command records the error and says so', async () => {
    const t = await started(setup({ syncRemote: 'r' }));
    t.bridge.failNext('git_sync', 'background task failed');
    await t.app().syncNow(true);
    expect(t.settings()).toMatchObject({ lastSync: NOW.getTime(), lastSyncStatus: 'error', lastSyncMessage: 'background task failed' });
    expect(t.app()).toMatchObject({ toast: 'Sync failed: background task failed', syncing: false });
  });

  it('without a remote opens the settings at sync (and checks Git) unless quiet', async () => {
    const t = await started(setup());
    await t.app().syncNow(true);
    expect(t.opened).toEqual([]);
    await t.app().syncNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.opened).toEqual(['sync']);
    expect(t.app().gitOk).toBe(true);
    expect(t.count('git_sync')).toBe(0);
  });

  it('a sync asked for while one runs is dropped', async () => {
    const t = await started(setup({ syncRemote: 'r' }));
    const held = t.bridge.hold('git_sync');
    const first = t.app().syncNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.app().syncing).toBe(true);
    await t.app().syncNow();
    expect(t.count('git_sync')).toBe(1);
    held.release();
    await first;
    expect(t.app().syncing).toBe(false);
    await t.app().syncNow();
    expect(t.count('git_sync')).toBe(2);
  });
});

describe('checkGit', () => {
  it('stores the answer; a failure counts as no', async () => {
    const t = await started(setup());
    expect(t.app().gitOk).toBeNull();
    await t.app().checkGit();
    expect(t.app().gitOk).toBe(true);
    t.bridge.failNext('git_available');
    await t.app().checkGit();
    expect(t.app().gitOk).toBe(false);
  });
});

describe('timers', () => {
  it('five saves within 20 seconds give one sync, 30 seconds after the fifth', async () => {
    const t = await started(setup({ syncRemote: 'r', syncMode: 'save' }));
    for (let i = 0; i < 5; i++) {
      t.app().editCurrent({ body: `edit ${i}\n` });
      await vi.advanceTimersByTimeAsync(i < 4 ? 5_000 : 600);
    }
    expect(t.count('write_file')).toBe(5);
    await vi.advanceTimersByTimeAsync(29_000);
    expect(t.count('git_sync')).toBe(0);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(t.count('git_sync')).toBe(1);
    expect(t.app().toast).toBe('');
    await vi.advanceTimersByTimeAsync(120_000);
    expect(t.count('git_sync')).toBe(1);
  });

  it('saves start no sync without a remote or in another mode', async () => {
    for (const settings of [{ syncMode: 'save' as const }, { syncRemote: 'r', syncMode: 'off' as const }]) {
      const t = await started(setup(settings));
      t.app().editCurrent({ body: 'x\n' });
      await vi.advanceTimersByTimeAsync(60_000);
      expect(t.count('write_file')).toBe(1);
      expect(t.count('git_sync')).toBe(0);
    }
  });

  it('syncs every five minutes when one minute is stored, first a full period after the start', async () => {
    const t = await started(setup({ syncRemote: 'r', syncMode: 'interval', syncMinutes: 1 }));
    await vi.advanceTimersByTimeAsync(5 * 60_000 - 1);
    expect(t.count('git_sync')).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.count('git_sync')).toBe(1);
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(t.count('git_sync')).toBe(3);
  });

  it('restarts the periodic timer when its settings change, and starts none without a remote', async () => {
    const t = await started(setup({ syncMode: 'interval', syncMinutes: 10 }));
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(30 * 60_000);
    expect(t.count('git_sync')).toBe(0);

    t.store.update({ syncRemote: 'r' });
    await vi.advanceTimersByTimeAsync(9 * 60_000);
    t.store.update({ syncMinutes: 20 }); // restarts: the next sync is 20 minutes from here
    await vi.advanceTimersByTimeAsync(19 * 60_000);
    expect(t.count('git_sync')).toBe(0);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(t.count('git_sync')).toBe(1);

    t.store.update({ syncMode: 'off' });
    await vi.advanceTimersByTimeAsync(60 * 60_000);
    expect(t.count('git_sync')).toBe(1);
  });

  it('stopping the application cancels the timers', async () => {
    const t = setup({ syncRemote: 'r', syncMode: 'interval', syncMinutes: 5 });
    const stop = t.app().start();
    await vi.advanceTimersByTimeAsync(0);
    stop();
    await vi.advanceTimersByTimeAsync(60 * 60_000);
    expect(t.count('git_sync')).toBe(0);
  });
});
