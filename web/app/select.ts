// Pure reads of the controller state: folders of views, the shown notes, templates, message counts.
import { isTrashed, type Note, type Status } from '../model';

export type View = 'all' | 'pinned' | 'devlog' | 'snippets' | 'templates' | 'trash';

export const VIEWS: readonly View[] = ['all', 'pinned', 'devlog', 'snippets', 'templates', 'trash'];

const VIEW_FOLDERS: Partial<Record<View, string>> = { devlog: 'dev-log', snippets: 'snippets', templates: 'templates' };

/** The folder a special view stands for, or null for views without one. */
export function viewFolder(view: View): string | null {
  return VIEW_FOLDERS[view] ?? null;
}

/** Where a new note goes: the chosen notebook, else the view's folder, else `inbox`. */
export function defaultFolder(state: { view: View; selectedNotebook: string | null }): string {
  return state.selectedNotebook ?? viewFolder(state.view) ?? 'inbox';
}

// The user's locale-aware text order. Timestamps of the one shape the notes
// use (`YYYY-MM-DDTHH:MM:SS`) differ only in digits at the same places, where
// that order and plain code-unit order agree, so they skip the collator: with
// thousands of notes the list is re-sorted on every keystroke.
const collator = new Intl.Collator();
const STAMP = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$/;

/** The locale-aware comparison of two texts. */
export function compareText(a: string, b: string): number {
  if (a === b) return 0;
  if (STAMP.test(a) && STAMP.test(b)) return a < b ? -1 : 1;
  return collator.compare(a, b);
}

/** List order of two notes whose listing positions are `ia` and `ib`: pinned first, newest first, then listing order. */
function compareListed(a: Note, ia: number, b: Note, ib: number): number {
  return Number(b.pinned) - Number(a.pinned) || compareText(b.updated, a.updated) || ia - ib;
}

type Keyed = { note: Note; index: number; stamp: boolean };

/** Newest first: `b` before `a` when its `updated` is greater. */
function newer(a: Keyed, b: Keyed): number {
  const x = a.note.updated;
  const y = b.note.updated;
  if (!(a.stamp && b.stamp)) return collator.compare(y, x);
  return x === y ? 0 : x < y ? 1 : -1;
}

/** Pinned notes first, then the most recently updated; equal notes keep their order. */
export function sortNotes(notes: readonly Note[]): Note[] {
  // Decorated once, so the stamp test runs per note rather than per comparison.
  const keyed: Keyed[] = notes.map((note, index) => ({ note, index, stamp: STAMP.test(note.updated) }));
  keyed.sort((a, b) => Number(b.note.pinned) - Number(a.note.pinned) || newer(a, b) || a.index - b.index);
  return keyed.map((entry) => entry.note);
}

export interface ListFilter {
  view: View;
  selectedNotebook: string | null;
  statusFilter: Status | 'all';
  tagFilter: string | null;
}

/** One text per combination of view, notebook, status and tag: the list starts afresh when it changes. */
export function filterKey(filter: ListFilter): string {
  return JSON.stringify([filter.view, filter.selectedNotebook, filter.statusFilter, filter.tagFilter]);
}

/** Whether a note belongs in the list under the filter. */
function matcher(filter: ListFilter): (note: Note) => boolean {
  const folder = filter.selectedNotebook ?? viewFolder(filter.view);
  const inTrashView = filter.view === 'trash';
  const inFolder = folder === null ? '' : folder + '/';
  return (note) =>
    isTrashed(note) === inTrashView &&
    (filter.view !== 'pinned' || note.pinned) &&
    (folder === null || note.notebook === folder || note.notebook.startsWith(inFolder)) &&
    (filter.statusFilter === 'all' || note.status === filter.statusFilter) &&
    (filter.tagFilter === null || note.tags.includes(filter.tagFilter));
}

/** The notes the list shows for the chosen view, notebook and filters, in list order. */
export function shownNotes(notes: readonly Note[], filter: ListFilter): Note[] {
  return sortNotes(notes.filter(matcher(filter)));
}

/**
 * Where `next` differs from `prev` by one record replaced in place (an edit of
 * one note): its index. -1 when nothing differs, -2 for any other change.
 */
function replacedAt(prev: readonly Note[], next: readonly Note[]): number {
  if (prev.length !== next.length) return -2;
  let at = -1;
  for (let i = 0; i < next.length; i++) {
    if (prev[i] === next[i]) continue;
    if (at !== -1 || prev[i].rel !== next[i].rel) return -2;
    at = i;
  }
  return at;
}

/**
 * A memoised `shownNotes` for one reader of the state. It recomputes only
 * when the notes or the filter change, and when a single note was edited in
 * place it moves that one note instead of filtering and sorting them all.
 */
export function createShownNotes(): (state: { notes: readonly Note[] } & ListFilter) => Note[] {
  let notes: readonly Note[] | null = null;
  let key = '';
  let shown: Note[] = [];
  // Listing position of each note, for the tie-break of equal notes.
  let position = new Map<string, number>();

  return (state) => {
    const nextKey = filterKey(state);
    if (state.notes === notes && nextKey === key) return shown;
    const at = notes !== null && nextKey === key ? replacedAt(notes, state.notes) : -2;
    if (at >= 0) {
      const before = notes![at];
      const after = state.notes[at];
      const next = shown.slice();
      const was = next.indexOf(before);
      if (was >= 0) next.splice(was, 1);
      if (matcher(state)(after)) {
        let lo = 0;
        let hi = next.length;
        while (lo < hi) {
          const mid = (lo + hi) >> 1;
          if (compareListed(next[mid], position.get(next[mid].rel)!, after, at) < 0) lo = mid + 1;
          else hi = mid;
        }
        next.splice(lo, 0, after);
      }
      shown = next;
    } else if (at === -2) {
      shown = shownNotes(state.notes, state);
      position = new Map(state.notes.map((note, index) => [note.rel, index]));
    }
    notes = state.notes;
    key = nextKey;
    return shown;
  };
}

/** Notes offered as templates: those directly in `templates`. */
export function templateNotes(notes: readonly Note[]): Note[] {
  return notes.filter((note) => note.notebook === 'templates');
}

/** "1 note", "2 notes", "0 notes". */
export function countNotes(n: number): string {
  return `${n} ${n === 1 ? 'note' : 'notes'}`;
}

/** Folders offered as move targets: every visible folder plus the fixed ones, sorted. */
export function notebookChoices(folders: readonly string[]): string[] {
  const all = new Set(folders.filter((folder) => !folder.startsWith('.')));
  for (const fixed of ['inbox', 'snippets', 'templates']) all.add(fixed);
  return [...all].sort((a, b) => a.localeCompare(b));
}
