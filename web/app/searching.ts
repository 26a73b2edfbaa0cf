// The search index's part of the controller: keeps the index (in its worker)
// equal to the notes outside the trash, and answers queries against it.
import { tellSettled } from '../platform';
import { afterPaint } from '../platform/paint';
import { isTrashed, listedFileTime, type Note } from '../model';
import { createSearchClient, workerPort, type SearchClient, type SearchPort } from '../search';
import { filterInStep } from './select';

export interface SearchState {
  /** The index has held a whole note list: queries answer. */
  searchReady: boolean;
  /** Grows each time the index catches up with a changed note list. */
  searchVersion: number;
}

export interface SearchActions {
  /** Starts keeping the index; answers the function that stops. Nothing happens where no worker can run. */
  keepSearchIndex(): () => void;
  /** The best hits' rels for a query; null when a newer query took its place or no index is kept. */
  searchNotes(query: string): Promise<string[] | null>;
}

/** What the index reads of the page: the notes, and whether the first screen is drawn. */
interface Library {
  notes: Note[];
  loaded: boolean;
  current: Note | null;
  /** Whether the mounted editor has its view in the page. */
  editorPlaced: boolean;
}

interface SearchDeps {
  get(): Library & { searchVersion: number };
  set(patch: Partial<SearchState>): void;
  subscribe(listener: (state: Library, previous: Library) => void): () => void;
  connect?: () => SearchPort | null;
}

/**
 * How long after the first paint the notes wait at most for the worker's answer
 * and the open note's editor: a note open in the preview, or one that cannot be
 * read, places none.
 */
export const OPEN_NOTE_WAIT_MS = 2000;

/** The first screen is drawn whole: no note is open, or the open note is read whole and its editor placed. */
const firstScreenDrawn = (state: Library) => state.current === null || (!state.current.partial && state.editorPlaced);

/** Performance marks: the index first answers; the page's time spent on each batch of index upkeep. */
export const SEARCH_READY_MARK = 'tavlo:search-ready';
export const INDEX_UPKEEP_MEASURE = 'tavlo:index-upkeep';
const KEPT_MEASURES = 500;

function measureBatch(start: number, end: number) {
  const timeline = globalThis.performance;
  if (!timeline?.measure) return;
  // Only the latest batches are kept, so a long session does not fill the timeline.
  if (timeline.getEntriesByName(INDEX_UPKEEP_MEASURE).length >= KEPT_MEASURES) timeline.clearMeasures(INDEX_UPKEEP_MEASURE);
  timeline.measure(INDEX_UPKEEP_MEASURE, { start, end });
}

function markReady() {
  const timeline = globalThis.performance;
  if (timeline?.mark && timeline.getEntriesByName(SEARCH_READY_MARK).length === 0) {
    timeline.mark(SEARCH_READY_MARK);
    tellSettled();
  }
}

export function searchSlice({ get, set, subscribe, connect = workerPort }: SearchDeps): SearchState & SearchActions {
  let client: SearchClient | null = null;
  return {
    searchReady: false,
    searchVersion: 0,

    keepSearchIndex() {
      if (client) return () => {};
      const port = connect();
      if (!port) return () => {};
      // Kept in step with the list: an edit costs no pass over the whole library.
      const outsideTrash = filterInStep((note) => !isTrashed(note));
      const kept = createSearchClient(port, {
        onSynced: () => {
          markReady();
          set({ searchReady: true, searchVersion: get().searchVersion + 1 });
        },
        onBatch: measureBatch,
        fileTimeOf: (note) => listedFileTime(note as Note),
      });
      client = kept;
      // Nothing of the index stands before the first paint. From then on the worker
      // reads its saved copy, and the notes follow once it is in. Without one, the
      // index is to be made of the whole library: the notes then wait until the open
      // note's editor is placed too (or a while after the paint), since that hand-over,
      // batch after batch on this thread, made the editor's first view run long.
      let waitForEditor = false;
      let starting = false;
      let started = false;
      let bound: ReturnType<typeof setTimeout> | null = null;
      const start = () => {
        if (started || client !== kept) return;
        started = true;
        if (bound !== null) clearTimeout(bound);
        kept.sync(outsideTrash(get().notes));
      };
      const startOnceDrawn = () => {
        if (!waitForEditor || starting || !firstScreenDrawn(get())) return;
        starting = true;
        // After the frame that lays the editor out, and the one after it: the view's
        // first measure comes in a task of its own after the first.
        void afterPaint().then(afterPaint).then(start);
      };
      const begin = () =>
        void afterPaint().then(() => {
          if (client !== kept) return;
          bound = setTimeout(start, OPEN_NOTE_WAIT_MS);
          void kept.prepare().then((saved) => {
            if (saved) return start();
            waitForEditor = true;
            startOnceDrawn();
          });
        });
      if (get().loaded) begin();
      const stop = subscribe((state, previous) => {
        if (!state.loaded) return;
        if (!previous.loaded) begin();
        else if (started && state.notes !== previous.notes) kept.sync(outsideTrash(state.notes));
        else if (!started) startOnceDrawn();
      });
      return () => {
        stop();
        if (bound !== null) clearTimeout(bound);
        kept.close();
        if (client === kept) client = null;
        set({ searchReady: false });
      };
    },

    searchNotes(query) {
      return client ? client.search(query) : Promise.resolve(null);
    },
  };
}
