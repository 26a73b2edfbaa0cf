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

interface SearchDeps {
  get(): { notes: Note[]; loaded: boolean; searchVersion: number };
  set(patch: Partial<SearchState>): void;
  subscribe(listener: (state: { notes: Note[]; loaded: boolean }, previous: { notes: Note[]; loaded: boolean }) => void): () => void;
  connect?: () => SearchPort | null;
}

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
      // The index starts filling once the first library is on screen: its texts
      // stream in behind, and nothing of it stands before the first paint.
      let painted = false;
      const begin = () =>
        void afterPaint().then(() => {
          painted = true;
          if (client === kept) kept.sync(outsideTrash(get().notes));
        });
      if (get().loaded) begin();
      const stop = subscribe((state, previous) => {
        if (!state.loaded) return;
        if (!previous.loaded) begin();
        else if (painted && state.notes !== previous.notes) kept.sync(outsideTrash(state.notes));
      });
      return () => {
        stop();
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
