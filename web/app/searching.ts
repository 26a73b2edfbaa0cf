// The search index's part of the controller: keeps the index (in its worker)
// equal to the notes outside the trash, and answers queries against it.
import { isTrashed, type Note } from '../model';
import { createSearchClient, workerPort, type SearchClient, type SearchPort } from '../search';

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

const outsideTrash = (notes: readonly Note[]) => notes.filter((note) => !isTrashed(note));

export function searchSlice({ get, set, subscribe, connect = workerPort }: SearchDeps): SearchState & SearchActions {
  let client: SearchClient | null = null;
  return {
    searchReady: false,
    searchVersion: 0,

    keepSearchIndex() {
      if (client) return () => {};
      const port = connect();
      if (!port) return () => {};
      const kept = createSearchClient(port, { onSynced: () => set({ searchReady: true, searchVersion: get().searchVersion + 1 }) });
      client = kept;
      if (get().loaded) kept.sync(outsideTrash(get().notes));
      const stop = subscribe((state, previous) => {
        if (state.loaded && (state.notes !== previous.notes || !previous.loaded)) kept.sync(outsideTrash(state.notes));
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
