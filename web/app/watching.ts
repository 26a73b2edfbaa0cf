// Outside changes: the library follows what other programs do in the notes
// folder, reading only the notes they changed, and an edit of the page never
// overwrites a text it has not seen: the other text is kept beside it as the
// note's conflict copy.
import { parseListed, parseNote, type Note, type NoteSource } from '../model';
import type { ChangeChannel, OutsideChanges } from '../platform/events';
import type { Bridge } from './bridge';
import { lastSegment } from './notebooks';
import { positionsOf } from './select';

/** The start of the error text of a guarded write that found the file changed by someone else. */
export const CHANGED_ON_DISK = 'changed on disk: ';

export function isOutsideChange(reason: unknown): boolean {
  return typeof reason === 'string' && reason.startsWith(CHANGED_ON_DISK);
}

const inside = (rel: string, folder: string) => rel.startsWith(folder + '/');
const byteOrder = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** Performance measure: the page's time spent applying one burst of outside changes, arrival to commit. */
export const OUTSIDE_APPLY_MEASURE = 'tavlo:outside-apply';

function measureApply(start: number) {
  const timeline = globalThis.performance;
  if (timeline?.measure) timeline.measure(OUTSIDE_APPLY_MEASURE, { start, end: timeline.now() });
}

export interface WatchingState {
  /** Outside changes reach the page as they happen: a focus then reads nothing. */
  watchingLive: boolean;
}

export interface WatchingActions {
  /** Starts following outside changes; answers the function that stops. */
  watchChanges(): () => void;
  /** The window got the focus: reads the library only when changes may have been missed. */
  focusChanged(): void;
  /** Applies the changes that came before the first listing was drawn (called once it is). */
  applyEarlyChanges(): void;
  /** Keeps `theirs` beside `rel` as its conflict copy, says so, and answers once it is on disk. */
  keepBeside(rel: string, theirs: string): Promise<void>;
}

interface Library {
  notes: Note[];
  folders: string[];
  loaded: boolean;
  currentRel: string | null;
  current: Note | null;
  pending: Note | null;
  showToast(text: string): void;
}

export interface WatchingDeps {
  get(): Library & WatchingState;
  set(patch: Partial<Library & WatchingState>): void;
  bridge: Pick<Bridge, 'keepConflictCopy'>;
  channel: ChangeChannel;
  reload(select?: string | null): Promise<unknown>;
  /** The modification time the page last saw of a note on disk. */
  disk: { get(rel: string): number | undefined; set(rel: string, ms: number): void };
  /** The page's text of `rel` not yet confirmed on disk (pending or on its way), or null. */
  unsaved(rel: string): Note | null;
  /** Sends the page's text of `rel` again, guarded by the time in `disk`. */
  rewrite(rel: string): Promise<void>;
  /** The page now holds a record newer than any listing asked for before now. */
  touch(rel: string): void;
  /** The note is gone: no listing asked for before now brings it back, no kept edit writes it. */
  gone(rels: readonly string[]): void;
}

export function watchingSlice(deps: WatchingDeps): WatchingState & WatchingActions {
  const { get, set, bridge, disk } = deps;
  // Changes that arrive before the first listing is drawn wait for it, in order.
  let early: OutsideChanges[] = [];
  let channelOpen = false;
  // The last text kept beside each note, so one outside change is kept (and told) once.
  const keptBeside = new Map<string, string>();

  async function keepBeside(rel: string, theirs: string): Promise<void> {
    if (keptBeside.get(rel) === theirs) return;
    // The host names the copy as the sync does, and never writes over an earlier one.
    const copy = await bridge.keepConflictCopy(rel, theirs);
    keptBeside.set(rel, theirs);
    disk.set(copy.rel, copy.modified_ms);
    deps.touch(copy.rel);
    set({ notes: upserted(get().notes, [parseNote(copy.rel, theirs, copy.modified_ms)]) });
    get().showToast(`Changed outside TAVLO: the other version is kept as "${lastSegment(copy.rel)}"`);
  }

  // The library with `records` in place of the notes of the same rel, new ones at the end.
  function upserted(library: Note[], records: Note[]): Note[] {
    const positions = positionsOf(library);
    const notes = library.slice();
    const added = new Map<string, number>();
    for (const record of records) {
      const at = positions.get(record.rel) ?? added.get(record.rel);
      if (at === undefined) {
        added.set(record.rel, notes.length);
        notes.push(record);
      } else {
        notes[at] = record;
      }
    }
    return notes;
  }

  async function apply(changes: OutsideChanges, arrived: number) {
    if (changes.rescan) {
      await deps.reload(get().currentRel);
      return;
    }
    const { currentRel } = get();
    const fresh: Note[] = [];
    const conflicts: NoteSource[] = [];
    for (const entry of changes.notes) {
      // Already seen (a time the page itself wrote or read): nothing new.
      if (disk.get(entry.rel) === entry.modified_ms) continue;
      if (deps.unsaved(entry.rel)) {
        conflicts.push(entry);
        continue;
      }
      disk.set(entry.rel, entry.modified_ms);
      deps.touch(entry.rel);
      fresh.push(parseListed(entry));
    }

    let gone = [...changes.removed];
    const writeBack: string[] = [];
    const foldersGone = changes.folders_removed;
    if (foldersGone.length > 0) {
      for (const note of get().notes) if (foldersGone.some((folder) => inside(note.rel, folder))) gone.push(note.rel);
    }
    gone = gone.filter((rel) => {
      if (!deps.unsaved(rel)) return true;
      writeBack.push(rel);
      return false;
    });

    // Everything the library shows changes in one go: the list is drawn once.
    if (fresh.length > 0 || gone.length > 0 || changes.folders_added.length > 0 || foldersGone.length > 0) {
      const state = get();
      const goneSet = new Set(gone);
      let notes = fresh.length > 0 ? upserted(state.notes, fresh) : state.notes;
      if (goneSet.size > 0) notes = notes.filter((note) => !goneSet.has(note.rel));
      let folders = state.folders.filter((f) => !foldersGone.some((gone) => f === gone || inside(f, gone)));
      const added = changes.folders_added.filter((f) => !folders.includes(f));
      if (added.length > 0) folders = [...folders, ...added].sort(byteOrder);
      const patch: Partial<Library> = { notes, folders };
      if (currentRel !== null) {
        if (goneSet.has(currentRel)) Object.assign(patch, { currentRel: null, current: null });
        else {
          const record = fresh.find((note) => note.rel === currentRel);
          if (record) patch.current = record;
        }
      }
      if (gone.length > 0) deps.gone(gone);
      set(patch);
      measureApply(arrived);
    }

    // The page's text stays in the note; the other one goes beside it.
    for (const entry of conflicts) {
      try {
        await keepBeside(entry.rel, entry.content);
        disk.set(entry.rel, entry.modified_ms);
        await deps.rewrite(entry.rel);
      } catch {
        // the guarded write that follows finds the change and tries again
      }
    }
    // Deleted while it held unsaved text: written back.
    for (const rel of writeBack) await deps.rewrite(rel).catch(() => {});
  }

  // Bursts are applied one after another, in the order they happened.
  let queue: Promise<void> = Promise.resolve();
  function receive(changes: OutsideChanges) {
    if (!get().loaded) {
      early.push(changes);
      return;
    }
    const arrived = globalThis.performance?.now() ?? 0;
    queue = queue.then(() => apply(changes, arrived)).catch(() => {});
  }

  return {
    watchingLive: false,

    watchChanges() {
      const stop = deps.channel({
        open({ watching, reconnected }) {
          channelOpen = true;
          set({ watchingLive: watching });
          // Changes made while the channel was closed were not seen.
          if (reconnected && get().loaded) receive({ rescan: true, notes: [], removed: [], folders_added: [], folders_removed: [] });
        },
        changes: receive,
        closed() {
          channelOpen = false;
          set({ watchingLive: false });
        },
      });
      return () => {
        stop();
        channelOpen = false;
        set({ watchingLive: false });
      };
    },

    applyEarlyChanges() {
      const waiting = early;
      early = [];
      for (const changes of waiting) receive(changes);
    },

    focusChanged() {
      if (channelOpen && get().watchingLive) return;
      if (get().pending === null) void deps.reload(get().currentRel);
    },

    keepBeside,
  };
}
