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

// A stamp's separators by place (`YYYY-MM-DDTHH:MM:SS`); 0 where a digit goes.
const STAMP_SHAPE = Array.from('0000-00-00T00:00:00', (c) => (c === '0' ? 0 : c.charCodeAt(0)));

/**
 * The digits of a stamp (`YYYY-MM-DDTHH:MM:SS`) as one number (below 2^53, so exact),
 * read in the same pass that checks the shape; -1 for any other text.
 */
function stampNumber(text: string): number {
  if (text.length !== STAMP_SHAPE.length) return -1;
  let n = 0;
  for (let i = 0; i < STAMP_SHAPE.length; i++) {
    const c = text.charCodeAt(i);
    const separator = STAMP_SHAPE[i];
    if (separator !== 0) {
      if (c !== separator) return -1;
    } else if (c >= 48 && c <= 57) {
      n = n * 10 + (c - 48);
    } else {
      return -1;
    }
  }
  return n;
}

const isStamp = (text: string) => stampNumber(text) >= 0;

/** The locale-aware comparison of two texts. */
export function compareText(a: string, b: string): number {
  if (a === b) return 0;
  if (isStamp(a) && isStamp(b)) return a < b ? -1 : 1;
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
  // Every time a stamp (the usual case): its fourteen digits read as one number
  // order as the text does, and numbers in typed arrays sort several times faster
  // than texts compared by a function (50,000 notes: about 20 ms against 140).
  const count = notes.length;
  const times = new Float64Array(count);
  let stamps = true;
  for (let i = 0; i < count && stamps; i++) stamps = (times[i] = stampNumber(notes[i].updated)) >= 0;
  if (stamps) {
    const pinned = new Uint8Array(count);
    for (let i = 0; i < count; i++) pinned[i] = notes[i].pinned ? 1 : 0;
    const order = count >= RADIX_FROM ? radixOrder(times, pinned) : comparedOrder(times, pinned);
    return Array.from(order, (i) => notes[i]);
  }
  // Decorated once, so the stamp test runs per note rather than per comparison.
  const keyed: Keyed[] = notes.map((note, index) => ({ note, index, stamp: isStamp(note.updated) }));
  keyed.sort((a, b) => Number(b.note.pinned) - Number(a.note.pinned) || newer(a, b) || a.index - b.index);
  return keyed.map((entry) => entry.note);
}

// From this many notes on, the list order is found by a radix sort: a long list
// costs a comparison function call per step otherwise (50,000 notes: about 25 ms against 8).
const RADIX_FROM = 1024;
// A stamp's number has fourteen digits at most.
const LATEST_STAMP = 99_999_999_999_999;
const DIGIT_BITS = 12;
const DIGIT_MASK = (1 << DIGIT_BITS) - 1;

function comparedOrder(times: Float64Array, pinned: Uint8Array): Uint32Array {
  const order = Uint32Array.from(times, (_, i) => i);
  order.sort((a, b) => pinned[b] - pinned[a] || times[b] - times[a] || a - b);
  return order;
}

/**
 * The same order by a stable radix sort, least significant digit first, on a key that grows
 * down the list: below 2^24 the time counted back from the latest stamp, above it the
 * rest of that count, and over both whether the note is not pinned. Stable passes keep
 * equal notes in listing order.
 */
function radixOrder(times: Float64Array, pinned: Uint8Array): Uint32Array {
  const count = times.length;
  const low = new Uint32Array(count);
  const high = new Uint32Array(count);
  for (let i = 0; i < count; i++) {
    const back = LATEST_STAMP - times[i];
    low[i] = back % 2 ** 24;
    high[i] = Math.floor(back / 2 ** 24) | (pinned[i] ? 0 : 2 ** 23);
  }
  let order = new Uint32Array(count);
  for (let i = 0; i < count; i++) order[i] = i;
  let spare = new Uint32Array(count);
  const starts = new Uint32Array(DIGIT_MASK + 2);
  for (const [keys, shift] of [[low, 0], [low, DIGIT_BITS], [high, 0], [high, DIGIT_BITS]] as const) {
    starts.fill(0);
    for (let i = 0; i < count; i++) starts[((keys[order[i]] >>> shift) & DIGIT_MASK) + 1]++;
    for (let digit = 1; digit < starts.length; digit++) starts[digit] += starts[digit - 1];
    for (let i = 0; i < count; i++) {
      const at = order[i];
      spare[starts[(keys[at] >>> shift) & DIGIT_MASK]++] = at;
    }
    [order, spare] = [spare, order];
  }
  return order;
}

/** The first note outside the trash in list order (`sortNotes`), without sorting them all. */
export function firstNote(notes: readonly Note[]): Note | undefined {
  let best: Note | undefined;
  // Whether the best one's time is a stamp: each note's is tested once, not at every comparison.
  let bestStamp = false;
  for (const note of notes) {
    if (isTrashed(note)) continue;
    const { updated } = note;
    if (best) {
      const pin = Number(note.pinned) - Number(best.pinned);
      if (pin < 0) continue;
      // Strictly before only: among equals the earliest listed stays first, as in the sort.
      if (pin === 0) {
        if (updated === best.updated) continue;
        const stamp = isStamp(updated);
        if (stamp && bestStamp ? updated < best.updated : collator.compare(updated, best.updated) <= 0) continue;
        best = note;
        bestStamp = stamp;
        continue;
      }
    }
    best = note;
    bestStamp = isStamp(updated);
  }
  return best;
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

// Lists whose shown notes for one filter are known already (see `knowShown`), by the list.
const knownShown = new WeakMap<readonly Note[], { key: string; shown: readonly Note[] }>();

/**
 * Tells `shownNotes` what the list `notes` shows under the filter `key`, in list
 * order: the library's first screen comes with it (see firstScreen.ts), so
 * tens of thousands of notes are not filtered and sorted again on the page.
 */
export function knowShown(notes: readonly Note[], key: string, shown: readonly Note[]): void {
  knownShown.set(notes, { key, shown });
}

/** The notes the list shows for the chosen view, notebook and filters, in list order. */
export function shownNotes(notes: readonly Note[], filter: ListFilter): Note[] {
  const known = knownShown.get(notes);
  if (known && known.key === filterKey(filter)) return known.shown.slice();
  return sortNotes(notes.filter(matcher(filter)));
}

// Index of each rel in a list of notes (its first place), kept per list and
// handed on to lists known to hold the same rels in the same places.
const positions = new WeakMap<readonly Note[], ReadonlyMap<string, number>>();

/** The index of each note in `notes`, by rel; built once per list. */
export function positionsOf(notes: readonly Note[]): ReadonlyMap<string, number> {
  let known = positions.get(notes);
  if (!known) {
    const map = new Map<string, number>();
    notes.forEach((note, index) => {
      if (!map.has(note.rel)) map.set(note.rel, index);
    });
    positions.set(notes, map);
    known = map;
  }
  return known;
}

/**
 * The index of the note `rel` in `notes`. A single lookup needs no map of the
 * whole list: one is used when some reader built it already, else the list is scanned.
 */
export function indexOfRel(notes: readonly Note[], rel: string): number | undefined {
  const known = positions.get(notes);
  if (known) return known.get(rel);
  const at = notes.findIndex((note) => note.rel === rel);
  return at < 0 ? undefined : at;
}

// The copy last made of a list by replacing one note in place: readers that
// kept a result for the older list then update just that note instead of
// comparing ten thousand entries. Keyed by the older list, so a new list
// never keeps its predecessors alive.
const replacements = new WeakMap<readonly Note[], { to: readonly Note[]; at: number }>();

/** A copy of `list` with the note at `at` replaced by `note`, remembered as such for `replacedAt`. */
export function replaceAt(list: readonly Note[], at: number, note: Note): Note[] {
  const next = list.slice();
  next[at] = note;
  replacements.set(list, { to: next, at });
  const known = positions.get(list);
  if (known && list[at].rel === note.rel) positions.set(next, known);
  return next;
}

/**
 * Where `next` differs from `prev` by one note replaced in place by a version
 * of the same note (an edit): its index. -1 when nothing differs, -2 for any
 * other change.
 */
export function replacedAt(prev: readonly Note[], next: readonly Note[]): number {
  if (prev === next) return -1;
  const made = replacements.get(prev);
  if (made && made.to === next) return prev[made.at].rel === next[made.at].rel ? made.at : -2;
  if (prev.length !== next.length) return -2;
  let at = -1;
  for (let i = 0; i < next.length; i++) {
    if (prev[i] === next[i]) continue;
    if (at !== -1 || prev[i].rel !== next[i].rel) return -2;
    at = i;
  }
  // The same rels in the same places.
  const known = positions.get(prev);
  if (known && !positions.has(next)) positions.set(next, known);
  return at;
}

/**
 * A filter of note lists kept in step with a list that changes one note at a time
 * (an edit, see `replacedAt`): a list made from the last one by replacing a note
 * that `keep` takes both before and after, or leaves both times, costs no new pass
 * over the notes. An edit of a note it leaves out answers the very same list.
 */
export function filterInStep(keep: (note: Note) => boolean): (notes: readonly Note[]) => Note[] {
  // The last list and its result, with each note's place in that result (-1: left out).
  let last: { notes: readonly Note[]; kept: Note[]; places: Int32Array } | null = null;
  return (notes) => {
    const at = last ? replacedAt(last.notes, notes) : -2;
    if (last && at >= -1) {
      const place = at >= 0 ? last.places[at] : -1;
      const taken = at >= 0 && keep(notes[at]);
      if (taken === place >= 0) {
        const kept = taken ? replaceAt(last.kept, place, notes[at]) : last.kept;
        last = { notes, kept, places: last.places };
        return kept;
      }
    }
    const kept: Note[] = [];
    const places = new Int32Array(notes.length);
    for (let i = 0; i < notes.length; i++) places[i] = keep(notes[i]) ? kept.push(notes[i]) - 1 : -1;
    last = { notes, kept, places };
    return kept;
  };
}

/** Where `note` goes in the sorted `list` with the item at `skip` taken out (-1: none), as an index of that shorter list. */
function insertionPoint(list: readonly Note[], skip: number, note: Note, noteAt: number, position: ReadonlyMap<string, number>): number {
  let lo = 0;
  let hi = skip >= 0 ? list.length - 1 : list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    const other = list[skip >= 0 && mid >= skip ? mid + 1 : mid];
    if (compareListed(other, position.get(other.rel)!, note, noteAt) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * A memoised `shownNotes` for one reader of the state. It recomputes only
 * when the notes or the filter change, and when a single note was edited in
 * place it moves that one note instead of filtering and sorting them all;
 * when the note keeps its place, the new list is a `replaceAt` of the old
 * one, so the list's order is known unchanged without comparing it.
 */
export function createShownNotes(): (state: { notes: readonly Note[] } & ListFilter) => Note[] {
  let notes: readonly Note[] | null = null;
  let key = '';
  let shown: Note[] = [];

  return (state) => {
    const nextKey = filterKey(state);
    if (state.notes === notes && nextKey === key) return shown;
    const at = notes !== null && nextKey === key ? replacedAt(notes, state.notes) : -2;
    if (at >= 0) {
      const before = notes![at];
      const after = state.notes[at];
      const was = shown.indexOf(before);
      const shows = matcher(state)(after);
      // The order reads only these two and the listing place, which stayed: so did the note's
      // place in the list (a note read whole when opened, an edit of its text alone).
      const kept = was >= 0 && shows && after.pinned === before.pinned && after.updated === before.updated;
      // Listing position of each note, for the tie-break of equal notes.
      const to = kept ? was : shows ? insertionPoint(shown, was, after, at, positionsOf(state.notes)) : -1;
      if (to >= 0 && to === was) {
        shown = replaceAt(shown, was, after);
      } else if (to >= 0 || was >= 0) {
        const next = shown.slice();
        if (was >= 0) next.splice(was, 1);
        if (to >= 0) next.splice(to, 0, after);
        shown = next;
      }
      // Otherwise a note the list does not show changed, and the list stays as it is.
    } else if (at === -2) {
      shown = shownNotes(state.notes, state);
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
