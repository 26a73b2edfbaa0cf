// What the sidebar derives from the library: counts per view, status, tag and
// folder. Derived once per change of the library and kept as the same object
// while the counts stay the same, so typing in a note re-renders no entry.
import { STATUSES, isTrashed, type Note, type Status } from '../../model';
import { parentOf } from '../notebooks';
import { replacedAt } from '../select';

export interface SidebarCounts {
  all: number;
  pinned: number;
  trash: number;
  status: Readonly<Record<Status, number>>;
  /** Notes not trashed in each folder, those of its sub-folders included. */
  folders: ReadonlyMap<string, number>;
  /** Tags of the notes not trashed, most used first (ties in the order first met), with their note counts. */
  tags: ReadonlyArray<readonly [string, number]>;
}

export function countLibrary(notes: readonly Note[]): SidebarCounts {
  let all = 0;
  let pinned = 0;
  let trash = 0;
  const status = Object.fromEntries(STATUSES.map((s) => [s, 0])) as Record<Status, number>;
  const direct = new Map<string, number>();
  const tagCounts = new Map<string, number>();
  for (const note of notes) {
    if (isTrashed(note)) {
      trash++;
      continue;
    }
    all++;
    if (note.pinned) pinned++;
    status[note.status]++;
    direct.set(note.notebook, (direct.get(note.notebook) ?? 0) + 1);
    const { tags } = note;
    for (let i = 0; i < tags.length; i++) {
      const tag = tags[i];
      // A tag written twice on one note still counts that note once.
      if (tags.indexOf(tag) === i) tagCounts.set(tag, (tagCounts.get(tag) ?? 0) + 1);
    }
  }
  const folders = new Map<string, number>();
  for (const [folder, n] of direct) {
    for (let f = folder; f !== ''; f = parentOf(f)) folders.set(f, (folders.get(f) ?? 0) + n);
  }
  // Array sort is stable: equal counts keep the order in which the tags were first met.
  const tags = [...tagCounts].sort((a, b) => b[1] - a[1]);
  return { all, pinned, trash, status, folders, tags };
}

export function sameCounts(a: SidebarCounts, b: SidebarCounts): boolean {
  if (a.all !== b.all || a.pinned !== b.pinned || a.trash !== b.trash) return false;
  if (STATUSES.some((s) => a.status[s] !== b.status[s])) return false;
  if (a.folders.size !== b.folders.size || a.tags.length !== b.tags.length) return false;
  for (const [folder, n] of a.folders) if (b.folders.get(folder) !== n) return false;
  return a.tags.every(([tag, n], i) => b.tags[i][0] === tag && b.tags[i][1] === n);
}

/** Whether two versions of a note count the same everywhere in the sidebar. */
function countsAlike(a: Note, b: Note): boolean {
  return (
    a.notebook === b.notebook &&
    a.pinned === b.pinned &&
    a.status === b.status &&
    a.tags.length === b.tags.length &&
    a.tags.every((tag, i) => b.tags[i] === tag)
  );
}

/** Whether two lists of the same length differ only in records that count alike. */
function allAlike(a: readonly Note[], b: readonly Note[]): boolean {
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i] && !countsAlike(a[i], b[i])) return false;
  return true;
}

// Lists whose counts are known already (see `knowCounts`), by the list.
const knownCounts = new WeakMap<readonly Note[], SidebarCounts>();

/** Tells the counters the counts of `notes`: the library's first screen comes with them (see firstScreen.ts). */
export function knowCounts(notes: readonly Note[], counts: SidebarCounts): void {
  knownCounts.set(notes, counts);
}

/** The counts of `notes`: those known already, else counted. */
export function countsOf(notes: readonly Note[]): SidebarCounts {
  return knownCounts.get(notes) ?? countLibrary(notes);
}

/**
 * A memoised `countLibrary`. An edit replaces one record of the list: when no
 * replaced record changed what it counts for, the previous result is kept
 * without counting again; a recount that comes out equal also keeps it.
 */
export function createCounter(): (notes: readonly Note[]) => SidebarCounts {
  let lastNotes: readonly Note[] | null = null;
  let last: SidebarCounts | null = null;
  return (notes) => {
    if (last && lastNotes) {
      // One note edited in place (the common change) is found without a pass over the list.
      const at = replacedAt(lastNotes, notes);
      const alike =
        at === -1 ||
        (at >= 0 && countsAlike(notes[at], lastNotes[at])) ||
        (at === -2 && notes.length === lastNotes.length && allAlike(notes, lastNotes));
      if (alike) {
        lastNotes = notes;
        return last;
      }
    }
    const next = countsOf(notes);
    lastNotes = notes;
    if (!last || !sameCounts(last, next)) last = next;
    return last;
  };
}
