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

/** Pinned notes first, then the most recently updated; equal notes keep their order. */
export function sortNotes(notes: readonly Note[]): Note[] {
  // Array.prototype.sort is stable, which the listing order relies on.
  return [...notes].sort((a, b) => Number(b.pinned) - Number(a.pinned) || b.updated.localeCompare(a.updated));
}

export interface ListFilter {
  view: View;
  selectedNotebook: string | null;
  statusFilter: Status | 'all';
  tagFilter: string | null;
}

/** The notes the list shows for the chosen view, notebook and filters, in list order. */
export function shownNotes(notes: readonly Note[], filter: ListFilter): Note[] {
  const folder = filter.selectedNotebook ?? viewFolder(filter.view);
  const inTrashView = filter.view === 'trash';
  return sortNotes(
    notes.filter(
      (note) =>
        isTrashed(note) === inTrashView &&
        (filter.view !== 'pinned' || note.pinned) &&
        (folder === null || note.notebook === folder || note.notebook.startsWith(folder + '/')) &&
        (filter.statusFilter === 'all' || note.status === filter.statusFilter) &&
        (filter.tagFilter === null || note.tags.includes(filter.tagFilter)),
    ),
  );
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
