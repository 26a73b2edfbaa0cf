// Names derived from a note's `rel` and from notebook folders.
import type { Note } from './note';

/** Last segment of `rel` without a final `.md` (in any letter case). */
export function fileStem(rel: string): string {
  return rel.slice(rel.lastIndexOf('/') + 1).replace(/\.md$/i, '');
}

/** `rel` without its last segment; empty for the notes root. */
export function notebookOf(rel: string): string {
  const cut = rel.lastIndexOf('/');
  return cut < 0 ? '' : rel.slice(0, cut);
}

/** Label of a notebook folder: `dev-log` shows as "Dev log"; no folder is "Notes". */
export function displayName(path?: string | null): string {
  if (!path) return 'Notes';
  const name = path.slice(path.lastIndexOf('/') + 1).replace(/[-_]+/g, ' ');
  return /^[a-z]/.test(name) ? name[0].toUpperCase() + name.slice(1) : name;
}

export function isTrashed(note: Pick<Note, 'notebook'>): boolean {
  return note.notebook === '.trash' || note.notebook.startsWith('.trash/');
}
