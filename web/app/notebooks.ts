// Notebooks: the folders shown as the sidebar's tree, and the operations that
// create, rename, move and trash them. The operations follow the controller's
// discipline (write the pending edit, run the command, re-read the library)
// and keep the open note and the chosen notebook pointing at their new place.
import { displayName, type Note } from '../model';
import type { App } from './controller';
import type { Bridge } from './bridge';
import { countNotes } from './select';

/** Folders with a view of their own: their notes are reached through those views, not the tree. */
const VIEW_ROOTS = new Set(['dev-log', 'templates', 'snippets']);

export const COLLAPSED_KEY = 'collapsed-notebooks';

/** Drag data types: a JSON array of note rels, and one notebook rel as plain text. */
export const NOTES_MIME = 'application/x-tavlo-notes';
export const NOTEBOOK_MIME = 'application/x-tavlo-notebook';

// ---------------------------------------------------------------------------
// Pure helpers

/** The folder part of a rel; empty for a top-level name. */
export function parentOf(rel: string): string {
  const cut = rel.lastIndexOf('/');
  return cut < 0 ? '' : rel.slice(0, cut);
}

export function lastSegment(rel: string): string {
  return rel.slice(rel.lastIndexOf('/') + 1);
}

export function joinRel(parent: string, name: string): string {
  return parent ? `${parent}/${name}` : name;
}

/** True when `rel` is `folder` itself or lies somewhere below it. */
export function isWithin(rel: string, folder: string): boolean {
  return rel === folder || rel.startsWith(folder + '/');
}

/** `rel` with the prefix `from` replaced by `to` when it is `from` or lies below it; anything else unchanged. */
export function remapRel<T extends string | null>(rel: T, from: string, to: string): T {
  if (rel === null || !isWithin(rel, from)) return rel;
  return (to + rel.slice(from.length)) as T;
}

/**
 * A typed notebook name made safe as one folder name: trimmed, every run of
 * characters that cannot stand in a file name replaced by one `-`, and
 * leading dots removed (so it is neither hidden nor a path step). May be empty.
 */
export function cleanNotebookName(name: string): string {
  return name
    .trim()
    .replace(/[\\/:*?"<>|]+/g, '-')
    .replace(/^\.+/, '');
}

/** Folders shown as notebooks: no hidden ones, none of the view folders or what lies below them. */
export function isTreeNotebook(folder: string): boolean {
  return folder !== '' && !folder.startsWith('.') && !VIEW_ROOTS.has(folder.split('/', 1)[0]);
}

const collator = new Intl.Collator(undefined);
/** Locale-aware order of names, in the user's locale. */
export const compareNames = (a: string, b: string): number => collator.compare(a, b);

export interface NotebookTree {
  /** Children of each parent rel (empty text for the top level), in locale order; absent when none. */
  children: ReadonlyMap<string, readonly string[]>;
}

/** The notebook tree of a folder list. */
export function buildTree(folders: readonly string[]): NotebookTree {
  const children = new Map<string, string[]>();
  for (const folder of folders) {
    if (!isTreeNotebook(folder)) continue;
    const parent = parentOf(folder);
    const list = children.get(parent);
    if (list) list.push(folder);
    else children.set(parent, [folder]);
  }
  for (const list of children.values()) list.sort(compareNames);
  return { children };
}

/** Whether dropping notebook `dragged` on notebook `target` moves it there. */
export function canDropNotebook(dragged: string, target: string): boolean {
  return dragged !== target && !target.startsWith(dragged + '/') && parentOf(dragged) !== target;
}

/** A notebook dropped on the empty part of the tree moves to the top level unless it is there already. */
export function canDropAtTop(dragged: string): boolean {
  return dragged.includes('/');
}

/** Rels of dragged notes from their drag data; anything else gives none. */
export function parseDraggedNotes(data: string): string[] {
  try {
    const value: unknown = JSON.parse(data);
    return Array.isArray(value) ? value.filter((rel): rel is string => typeof rel === 'string' && rel !== '') : [];
  } catch {
    return [];
  }
}

/** The collapsed set as stored; a missing or unreadable value is empty. */
export function parseCollapsed(stored: string | null): Set<string> {
  if (!stored) return new Set();
  try {
    const value: unknown = JSON.parse(stored);
    return Array.isArray(value) ? new Set(value.filter((rel): rel is string => typeof rel === 'string')) : new Set();
  } catch {
    return new Set();
  }
}

/** The question asked before a notebook goes to the trash. */
export function trashQuestion(name: string, notes: number): string {
  return notes > 0 ? `Move the notebook "${name}" and its ${countNotes(notes)} to Trash?` : `Delete the empty notebook "${name}"?`;
}

/** Message after a notebook moved to `parent` (empty for the top level). */
export function movedMessage(rel: string, parent: string): string {
  const name = displayName(lastSegment(rel));
  return parent ? `Moved ${name} into ${displayName(lastSegment(parent))}` : `Moved ${name} to the top level`;
}

// ---------------------------------------------------------------------------
// Controller operations

export interface NotebookState {
  /** Parent rel under which a new notebook is being named (empty text: top level); null when none. */
  creatingUnder: string | null;
  /** The notebook being renamed, or null. */
  renaming: string | null;
}

export interface NotebookActions {
  setCreatingUnder(parent: string | null): void;
  setRenaming(rel: string | null): void;
  addNotebook(parent: string, name: string): Promise<void>;
  renameNotebook(rel: string, name: string): Promise<void>;
  moveNotebook(rel: string, parent: string): Promise<void>;
  trashNotebook(rel: string): Promise<void>;
  /** Chooses the notebook and creates a note in it. */
  newNoteIn(rel: string): Promise<void>;
  /** Switches to the status, or back to every status when it already was that one; leaves the trash. */
  toggleStatusFilter(status: App['statusFilter']): void;
  /** Switches to the tag, or clears it when it already was that one; leaves the trash. */
  toggleTagFilter(tag: string): void;
  /** Opens the notes root in the system's file manager. */
  openNotesFolder(): Promise<void>;
}

export interface NotebookDeps {
  get: () => App;
  set: (patch: Partial<App>) => void;
  bridge: Bridge;
  /** Asks an OK / Cancel question; true only for OK. */
  ask: (text: string) => Promise<boolean>;
  /** Drops what the controller keeps about edits of these rels (they are gone from disk). */
  forget: (rels: readonly string[]) => void;
  errorText: (reason: unknown) => string;
}

export function notebookSlice({ get, set, bridge, ask, forget, errorText }: NotebookDeps): NotebookState & NotebookActions {
  /**
   * After the folder `from` became `to` on disk, an edit not yet written
   * (made meanwhile, or whose write failed) goes to the new place: written
   * under the old rel it would bring the old folder back. Returns it.
   */
  function carryPending(from: string, to: string): Note | null {
    const { pending, notes } = get();
    const carried: Note | null =
      pending !== null && isWithin(pending.rel, from) ? { ...pending, rel: remapRel(pending.rel, from, to), notebook: remapRel(pending.notebook, from, to) } : null;
    if (carried) set({ pending: carried });
    forget(notes.filter((note) => isWithin(note.notebook, from)).map((note) => note.rel));
    return carried;
  }

  /** Moves a notebook folder after any pending edit is written; false (with a toast) when the host refuses. */
  async function moveFolder(from: string, to: string): Promise<boolean> {
    await get().flushSave();
    try {
      await bridge.movePath(from, to);
    } catch (reason) {
      get().showToast(errorText(reason));
      return false;
    }
    await followMove(from, to);
    return true;
  }

  /**
   * After the folder `from` became `to` on disk: the chosen notebook, the
   * open note and an edit not yet written follow it; then the library is
   * re-read.
   */
  async function followMove(from: string, to: string): Promise<void> {
    const { currentRel, selectedNotebook } = get();
    const carried = carryPending(from, to);
    // Notes picked in the list have new rels now: the picking starts afresh.
    set({ selectedNotebook: remapRel(selectedNotebook, from, to), ...unselect() });
    const select = remapRel(currentRel, from, to);
    await get().reload(select);
    if (carried && get().pending === carried && get().currentRel === carried.rel) {
      set({ current: carried, notes: get().notes.map((note) => (note.rel === carried.rel ? carried : note)) });
    }
  }

  // A change of what the list shows drops the selection made in it.
  const unselect = (): Partial<App> => ({ selected: new Set<string>(), selectionAnchor: null });

  function leaveTrash(): Partial<App> {
    return get().view === 'trash' ? { view: 'all' } : {};
  }

  return {
    creatingUnder: null,
    renaming: null,

    setCreatingUnder(parent) {
      set({ creatingUnder: parent });
    },

    setRenaming(rel) {
      set({ renaming: rel });
    },

    async addNotebook(parent, name) {
      const clean = cleanNotebookName(name);
      set({ creatingUnder: null });
      if (!clean) return;
      const rel = joinRel(parent, clean);
      try {
        await bridge.createNotebook(rel);
      } catch {
        return;
      }
      await get().reload();
      get().selectNotebook(rel);
    },

    async renameNotebook(rel, name) {
      set({ renaming: null });
      const clean = cleanNotebookName(name);
      if (!clean || clean === lastSegment(rel)) return;
      await moveFolder(rel, joinRel(parentOf(rel), clean));
    },

    async moveNotebook(rel, parent) {
      const to = joinRel(parent, lastSegment(rel));
      if (to === rel) return;
      if (await moveFolder(rel, to)) get().showToast(movedMessage(rel, parent));
    },

    async trashNotebook(rel) {
      const count = get().notes.filter((note) => isWithin(note.notebook, rel)).length;
      if (!(await ask(trashQuestion(displayName(lastSegment(rel)), count)))) return;
      await get().flushSave();
      let trashed: string;
      try {
        trashed = await bridge.trashDir(rel);
      } catch (reason) {
        get().showToast(errorText(reason));
        return;
      }
      carryPending(rel, trashed);
      set(unselect());
      const { selectedNotebook, currentRel } = get();
      if (selectedNotebook !== null && isWithin(selectedNotebook, rel)) set({ selectedNotebook: null });
      if (currentRel !== null && isWithin(currentRel, rel)) set({ currentRel: null, current: null });
      await get().reload();
    },

    async newNoteIn(rel) {
      set({ view: 'all', selectedNotebook: rel, ...unselect() });
      await get().newNote({ dir: rel });
    },

    toggleStatusFilter(status) {
      set({ ...leaveTrash(), statusFilter: get().statusFilter === status ? 'all' : status, ...unselect() });
    },

    toggleTagFilter(tag) {
      set({ ...leaveTrash(), tagFilter: get().tagFilter === tag ? null : tag, ...unselect() });
    },

    async openNotesFolder() {
      try {
        await bridge.openFolder();
      } catch (reason) {
        get().showToast(errorText(reason));
      }
    },
  };
}
