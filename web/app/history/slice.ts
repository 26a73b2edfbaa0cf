// The history dialog's part of the controller: whether it is open, the
// versions it lists for the open note, the version it shows, and restoring one.
import { serializeNote, type Note } from '../../model';
import type { Bridge } from '../bridge';

export type HistoryPane = 'diff' | 'full';

/** What the dialog shows; exists only while it is open. */
export interface HistoryView {
  /** The note whose versions these are. */
  rel: string;
  /** Version identifiers (their time in ms), newest first; null while loading. */
  versions: number[] | null;
  chosen: number | null;
  /** The chosen version's file text; empty while it loads or when it could not be read. */
  text: string;
  pane: HistoryPane;
}

export interface HistoryState {
  historyOpen: boolean;
  history: HistoryView | null;
  /**
   * How many restores have replaced the open note's text. The editor starts
   * afresh on each: the restored text may be one it typed itself a moment ago,
   * which it would otherwise take for a late echo of its own and keep its newer text.
   */
  restoreCount: number;
}

export interface HistoryActions {
  /** Opens the dialog as it stands (the top bar writes the pending edit before calling this). */
  openHistory(): void;
  closeHistory(): void;
  /** Lists the versions of `rel` and chooses the newest. */
  loadHistory(rel: string): Promise<void>;
  chooseVersion(id: number): Promise<void>;
  setHistoryPane(pane: HistoryPane): void;
  /** Puts a version's title and body back into the open note, keeping the text before it as a version first. */
  restoreVersion(version: Note): Promise<void>;
}

export const RESTORED_TEXT = 'Version restored. The text before it is kept in History.';

interface HistoryDeps {
  get(): HistoryState & {
    current: Note | null;
    editCurrent(edit: Pick<Note, 'title' | 'body'>): void;
    flushSave(): Promise<void>;
    showToast(text: string): void;
  };
  set(patch: Partial<HistoryState>): void;
  bridge: Pick<Bridge, 'listHistory' | 'readHistory' | 'snapshot'>;
}

export function historySlice({ get, set, bridge }: HistoryDeps): HistoryState & HistoryActions {
  // Answers that arrive after the dialog moved on (closed, another note, another version) are dropped.
  const still = (rel: string, chosen?: number) => {
    const view = get().history;
    return view !== null && view.rel === rel && (chosen === undefined || view.chosen === chosen);
  };

  async function chooseVersion(id: number) {
    const view = get().history;
    if (view === null) return;
    set({ history: { ...view, chosen: id, text: '' } });
    let text = '';
    try {
      text = await bridge.readHistory(view.rel, id);
    } catch {
      // nothing is shown for a version that cannot be read
    }
    if (still(view.rel, id)) set({ history: { ...get().history!, text } });
  }

  return {
    historyOpen: false,
    history: null,
    restoreCount: 0,

    openHistory() {
      set({ historyOpen: true });
    },

    closeHistory() {
      set({ historyOpen: false, history: null });
    },

    async loadHistory(rel) {
      const pane = get().history?.pane ?? 'diff';
      set({ history: { rel, versions: null, chosen: null, text: '', pane } });
      let versions: number[] = [];
      try {
        versions = await bridge.listHistory(rel);
      } catch {
        // shown as the empty list
      }
      if (!still(rel)) return;
      set({ history: { ...get().history!, versions } });
      if (versions.length > 0) await chooseVersion(versions[0]);
    },

    chooseVersion,

    setHistoryPane(pane) {
      const view = get().history;
      if (view) set({ history: { ...view, pane } });
    },

    async restoreVersion(version) {
      if (get().current === null) return;
      // The edit being typed is written first, so the kept copy and the file agree.
      await get().flushSave();
      const current = get().current;
      // The note may have been switched meanwhile: a version never lands in another note.
      if (current === null || current.rel !== version.rel) return;
      try {
        await bridge.snapshot(current.rel, serializeNote(current), true);
      } catch {
        // the restore goes on; the host may still hold an earlier copy
      }
      if (get().current?.rel !== version.rel) return;
      get().editCurrent({ title: version.title, body: version.body });
      set({ historyOpen: false, history: null, restoreCount: get().restoreCount + 1 });
      get().showToast(RESTORED_TEXT);
    },
  };
}
