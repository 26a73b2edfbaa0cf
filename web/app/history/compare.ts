// What the history dialog derives from a version's text and the open note.
import { parseNote, type Note } from '../../model';
import { compactDiff, diffCounts, lineDiff, type DiffEntry } from './diff';

export interface Comparison {
  /** The version as a note record; null while its text is empty (loading, or unreadable). */
  version: Note | null;
  /** The version's body against the note's body now, unchanged stretches folded. */
  diff: DiffEntry[];
  added: number;
  removed: number;
  /** Nothing would change by restoring: same body and same title. */
  unchanged: boolean;
}

export function compareVersion(note: Pick<Note, 'rel' | 'title' | 'body'>, text: string, id: number | null): Comparison {
  if (text === '' || id === null) return { version: null, diff: [], added: 0, removed: 0, unchanged: false };
  const version = parseNote(note.rel, text, id);
  const lines = lineDiff(version.body, note.body);
  const { added, removed } = diffCounts(lines);
  return { version, diff: compactDiff(lines, 3), added, removed, unchanged: added === 0 && removed === 0 && version.title === note.title };
}

// Made once: formatting with options makes a formatter each time, and the dialog lists every version.
let versionFormat: Intl.DateTimeFormat | undefined;

/** A version's date and time in the user's locale. */
export function versionDate(id: number): string {
  versionFormat ??= new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' });
  return versionFormat.format(id);
}

export function gapText(count: number): string {
  return `… ${count} unchanged ${count === 1 ? 'line' : 'lines'}`;
}
