// The schedules' part of the controller: the automatic backup at start, backups
// on demand, Git sync (on demand, after saves, every few minutes) and whether
// Git is installed. The host does the work; all timing lives here.
import { serializeNote, type Note } from '../../model';
import type { Settings, SettingsPatch } from '../../settings';
import type { Bridge } from '../bridge';
import { backupDue, backupStamp, syncPeriod, syncStamp, SYNC_AFTER_SAVE_MS } from './timing';

export interface ScheduleState {
  syncing: boolean;
  /** Whether Git is installed: null until checked. */
  gitOk: boolean | null;
}

export interface ScheduleActions {
  /** Backs the notes root up now; answers the backup's name, or fails with the host's error. */
  runBackup(): Promise<string>;
  /** Writes, snapshots and syncs the notes root; `quiet` keeps a successful result from showing a toast. */
  syncNow(quiet?: boolean): Promise<void>;
  /** Asks the host once whether Git is installed; a failure counts as no. */
  checkGit(): Promise<boolean>;
  /** The backup run once at start when one is due; its failures are silent. */
  backupAtStart(): Promise<void>;
  /** Installs the after-save sync and the periodic sync; answers their removal. */
  startSchedules(): () => void;
}

/** What the schedules read and record in the settings. */
export interface ScheduleSettings {
  get(): Settings;
  update(patch: SettingsPatch): unknown;
  subscribe(listener: (next: Settings, previous: Settings) => void): () => void;
}

export interface ScheduleTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

interface ScheduleDeps {
  get(): ScheduleState & {
    current: Note | null;
    currentRel: string | null;
    flushSave(): Promise<void>;
    reload(select?: string | null): Promise<Note[]>;
    showToast(text: string): void;
    setAfterSave(hook: () => void): void;
  };
  set(patch: Partial<ScheduleState>): void;
  bridge: Pick<Bridge, 'backupNow' | 'gitSync' | 'gitAvailable' | 'snapshot'>;
  settings: ScheduleSettings;
  timers: ScheduleTimers;
  /** Opens the settings dialog at a section. */
  openSettings(section: string): void;
  errorText(reason: unknown): string;
  now?: () => number;
}

export function scheduleSlice(deps: ScheduleDeps): ScheduleState & ScheduleActions {
  const { get, set, bridge, settings, timers, errorText, now = Date.now } = deps;
  let running = false;
  let afterSaveTimer: unknown = null;
  let periodic: unknown = null;

  async function backup(): Promise<string> {
    const at = now();
    const result = await bridge.backupNow(backupStamp(new Date(at)), settings.get().backupKeep);
    settings.update({ lastBackup: at });
    return result.name;
  }

  async function checkGit(): Promise<boolean> {
    let ok = false;
    try {
      ok = (await bridge.gitAvailable()) === true;
    } catch {
      // no answer counts as no Git
    }
    set({ gitOk: ok });
    return ok;
  }

  async function syncNow(quiet = false): Promise<void> {
    if (running) return;
    const { syncRemote, syncBranch } = settings.get();
    if (syncRemote === '') {
      if (!quiet) {
        deps.openSettings('sync');
        if (get().gitOk === null) void checkGit();
      }
      return;
    }
    running = true;
    set({ syncing: true });
    try {
      await get().flushSave();
      const current = get().current;
      if (current && !current.partial) await bridge.snapshot(current.rel, serializeNote(current), true).catch(() => {});
      let result;
      try {
        result = await bridge.gitSync(syncRemote, syncBranch || 'main', syncStamp(new Date(now())));
      } catch (reason) {
        const text = errorText(reason);
        settings.update({ lastSync: now(), lastSyncStatus: 'error', lastSyncMessage: text });
        get().showToast(`Sync failed: ${text}`);
        return;
      }
      settings.update({ lastSync: now(), lastSyncStatus: result.status, lastSyncMessage: result.message });
      if (result.status === 'nogit') set({ gitOk: false });
      if (result.status !== 'ok' || !quiet) get().showToast(result.status === 'ok' ? 'Synced' : result.message);
      // Notes the sync brought in or changed appear; the listing rules keep the page's own newer edits.
      await get().reload(get().currentRel);
    } finally {
      running = false;
      set({ syncing: false });
    }
  }

  function afterSave() {
    const { syncMode, syncRemote } = settings.get();
    if (syncMode !== 'save' || syncRemote === '') return;
    if (afterSaveTimer !== null) timers.clearTimeout(afterSaveTimer);
    afterSaveTimer = timers.setTimeout(() => {
      afterSaveTimer = null;
      void syncNow(true);
    }, SYNC_AFTER_SAVE_MS);
  }

  function stopPeriodic() {
    if (periodic !== null) timers.clearTimeout(periodic);
    periodic = null;
  }

  // The first sync comes one full period after the timer starts, then every period.
  function startPeriodic() {
    stopPeriodic();
    const period = syncPeriod(settings.get());
    if (period === null) return;
    const tick = () => {
      periodic = timers.setTimeout(() => {
        tick();
        void syncNow(true);
      }, period);
    };
    tick();
  }

  return {
    syncing: false,
    gitOk: null,

    runBackup: backup,
    syncNow,
    checkGit,

    async backupAtStart() {
      if (!backupDue(settings.get(), now())) return;
      try {
        await backup();
      } catch {
        // tried again at the next start
      }
    },

    startSchedules() {
      get().setAfterSave(afterSave);
      startPeriodic();
      const unsubscribe = settings.subscribe((next, previous) => {
        if (next.syncMode !== previous.syncMode || next.syncMinutes !== previous.syncMinutes || next.syncRemote !== previous.syncRemote) startPeriodic();
      });
      return () => {
        unsubscribe();
        stopPeriodic();
        if (afterSaveTimer !== null) timers.clearTimeout(afterSaveTimer);
        afterSaveTimer = null;
        get().setAfterSave(() => {});
      };
    },
  };
}
