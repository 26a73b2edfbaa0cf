// The library's first screen (see firstScreen.ts) as the controller holds it:
// drawn at start while the notes behind it are made, and kept with the host as
// the library changes, for the next start.
//
// While it is up the window is inert and the library counts as not yet loaded
// (the search index, the watcher and every operation wait for the listing). At
// the listing the list and the sidebar take its order and counts, so the switch
// costs no sort and no count.
import { parseListed, type Note, type NoteSource } from '../model/note';
import { invokeWithText } from '../platform/ipc';
import type { ScreenEntries } from '../platform/listing';
import { nextTask } from '../platform/paint';
import { stampInSteps } from '../platform/stamp';
import type { App, Timers } from './controller';
import { FIRST_SCREEN_FROM, readCounts, START_FILTER, START_KEY, screenOrder, screenText } from './firstScreen';
import { filterKey, indexOfRel, knowShown, shownNotes } from './select';
import { countsOf, knowCounts, type SidebarCounts } from './sidebar/derive';

export interface ScreenState {
  /** The first screen, until the list has left its cards for the listing's (see `leftScreen`); null otherwise. */
  firstScreen: ShownScreen | null;
}

export interface ScreenActions {
  /** Keeps the library's first screen with the host a while after each change; returns its stop. */
  keepFirstScreen(): () => void;
  /**
   * Keeps the first screen at once, when the library changed since it was last kept
   * (the window is closing: the change's wait would never end). Resolves once it is
   * written or passed over.
   */
  keepScreenNow(): Promise<void>;
}

export interface ShownScreen {
  counts: SidebarCounts;
  /** How many notes the list shows, and how many of those after its cards (`notes`) have text in their bodies. */
  total: number;
  beyondWithText: number;
  /** The cards' notes: the library's notes in the state meanwhile. */
  notes: Note[];
  /** The screen as drawn: its order, and whether the listing is the library it was made from. */
  entries: ScreenEntries;
}

/** Whether the window draws the library: the listing is in, or its first screen. */
export const showsLibrary = (s: Pick<App, 'loaded' | 'firstScreen'>) => s.loaded || s.firstScreen !== null;

/**
 * What the state takes to draw a first screen: the cards as the library's notes,
 * the first of them open. Null when the state is past it (a library drawn, or
 * another list chosen meanwhile).
 */
export function screenPatch(screen: ScreenEntries, state: App): Partial<App> | null {
  if (state.loaded || state.notes.length > 0 || filterKey(state) !== START_KEY) return null;
  const counts = readCounts(screen.counts);
  if (!counts) return null;
  const { total, beyondWithText, folders } = screen;
  const notes = screen.cards.map((entry) => parseListed(entry as NoteSource));
  const patch: Partial<App> = { notes, folders, firstScreen: { counts, total, beyondWithText, notes, entries: screen } };
  if (state.currentRel === null && notes.length > 0) Object.assign(patch, { currentRel: notes[0].rel, current: notes[0] });
  return patch;
}

/** Draws `screen` with `extra` when the state is still before the library (see `screenPatch`). */
export function drawScreen(get: () => App, set: (patch: Partial<App>) => void, screen: ScreenEntries, extra: Partial<App>): void {
  const patch = screenPatch(screen, get());
  if (patch) set({ ...patch, ...extra });
}

// Lists of notes drawn from a first screen made of that very library: kept already.
const fromScreen = new WeakSet<readonly Note[]>();

/**
 * The state's change as the listing's `notes` replace the first screen (all but the
 * list's cards, see `leftScreen`). When the
 * listing is the library the screen was made from and `listed` (the notes are the
 * listing's own, none of the page's kept in their place), the list and the
 * sidebar are told the screen's order and counts. The open note, while still a
 * card of the screen, becomes the listing's record of it.
 */
export function leaveScreen(screen: ShownScreen, notes: Note[], listed: boolean, state: App): Partial<App> {
  const { order, listed: same } = screen.entries;
  if (listed && same && order.length === screen.total && order.every((at) => at >= 0 && at < notes.length)) {
    knowShown(notes, START_KEY, Array.from(order, (at) => notes[at]));
    knowCounts(notes, screen.counts);
    fromScreen.add(notes);
  }
  // The list keeps the screen's cards until `leftScreen`: a large list's first draw is a task of its own.
  const patch: Partial<App> = { firstScreen: screen };
  const { current } = state;
  if (current && screen.notes.includes(current)) {
    const at = indexOfRel(notes, current.rel);
    if (at !== undefined) patch.current = notes[at];
  }
  return patch;
}

/** Ends the first screen left by `leaveScreen`, in a task after it; the list then draws the whole library. */
export async function leftScreen(get: () => App, set: (patch: Partial<App>) => void): Promise<void> {
  const screen = get().firstScreen;
  await nextTask();
  if (get().firstScreen === screen) set({ firstScreen: null });
}

/**
 * A change of the library is kept this long after it, once nothing else is going
 * on; the library as a start found it, as soon as its index answers (a session
 * may be short).
 */
export const KEEP_SCREEN_AFTER_MS = 5000;
const KEEP_FIRST_AFTER_MS = 300;

export interface ScreenDeps {
  get(): App;
  subscribe(listener: (state: App, previous: App) => void): () => void;
  timers: Timers;
  /** Sends the host the screen as `write_first_screen` takes it. */
  write?: (text: string) => Promise<unknown>;
  /** The page's build, which the host keeps it for. */
  build?: string;
}

export function screenSlice({ get, subscribe, timers, write = (text) => invokeWithText('write_first_screen', text), build = __TAVLO_BUILD__ }: ScreenDeps): ScreenState & ScreenActions {
  // The running keeper's keep, done at once.
  let keepNow: (() => Promise<void>) | null = null;
  return {
    firstScreen: null,

    keepScreenNow: () => keepNow?.() ?? Promise.resolve(),

    keepFirstScreen() {
      let timer: unknown = null;
      let stopped = false;
      // The last list kept, so that an unchanged library is not sent again.
      let kept: readonly Note[] | null = null;
      const later = () => {
        if (timer !== null) timers.clearTimeout(timer);
        timer = null;
        // A library still being indexed is left its processor: kept once the index answers.
        if (!get().loaded || !get().searchReady) return;
        timer = timers.setTimeout(() => {
          timer = null;
          void keep();
        }, kept === null ? KEEP_FIRST_AFTER_MS : KEEP_SCREEN_AFTER_MS);
      };
      // Only what the next listing will list: nothing unsaved, nothing being written.
      const settled = (s: App) => s.loaded && s.firstScreen === null && s.loadError === '' && s.pending === null && s.saveState === 'saved';
      async function keep() {
        const s = get();
        if (stopped || !settled(s) || s.notes === kept) return;
        if (fromScreen.has(s.notes) || s.notes.length < FIRST_SCREEN_FROM) {
          kept = s.notes;
          return;
        }
        const { notes, folders } = s;
        // A step a task: a large library's would stand in the way of typing otherwise.
        const stamp = await stampInSteps(notes.length, (i) => notes[i].rel, (i) => notes[i].modifiedMs, folders);
        await nextTask();
        const shown = shownNotes(notes, START_FILTER);
        await nextTask();
        const counts = countsOf(notes);
        await nextTask();
        const order = screenOrder(notes, shown);
        await nextTask();
        const now = get();
        // A change meanwhile is kept in its turn.
        if (stopped || now.notes !== notes || now.folders !== folders || !settled(now)) return;
        kept = notes;
        await write(`${build} ${stamp}\n${screenText(shown, order, counts, folders, stamp)}`).catch(() => {});
      }
      const stop = subscribe((state, previous) => {
        if (state.notes !== previous.notes || state.folders !== previous.folders || state.loaded !== previous.loaded || state.searchReady !== previous.searchReady) later();
      });
      if (get().loaded) later();
      // At once, and without waiting for the index: a library still being indexed
      // has no later turn. `keep` passes over a library kept already or drawn from its screen.
      const now = () => {
        if (timer !== null) timers.clearTimeout(timer);
        timer = null;
        return keep();
      };
      keepNow = now;
      return () => {
        stopped = true;
        if (keepNow === now) keepNow = null;
        stop();
        if (timer !== null) timers.clearTimeout(timer);
      };
    },
  };
}
