// The palette's rows: hits for a query (or the most recently updated notes),
// then the commands whose label contains the query, folded alike.
import { foldForSearch } from './fold';
import { HIT_LIMIT } from './options';

export const RECENT_LIMIT = 6;

/** A command the palette can run. Icons are named, drawn by the palette. */
export interface PaletteCommand {
  id: string;
  label: string;
  hint?: string;
  icon: string;
  run(): void;
}

/** The note fields a row shows. */
export interface PaletteNote {
  rel: string;
  title: string;
  notebook: string;
  status: string;
  updated: string;
}

export type PaletteRow<N extends PaletteNote = PaletteNote> = { kind: 'note'; note: N } | { kind: 'command'; command: PaletteCommand };

const collator = new Intl.Collator(undefined);

/** The notes updated last, newest first. */
export function recentNotes<N extends PaletteNote>(notes: readonly N[], limit = RECENT_LIMIT): N[] {
  return [...notes].sort((a, b) => collator.compare(b.updated, a.updated)).slice(0, limit);
}

/**
 * The rows for a query. `hits` are the index's rels for the trimmed query,
 * best first (null while no answer is there yet: no note rows).
 */
export function paletteRows<N extends PaletteNote>(query: string, notes: readonly N[], hits: readonly string[] | null, commands: readonly PaletteCommand[]): PaletteRow<N>[] {
  const trimmed = query.trim();
  let shown: N[];
  if (trimmed === '') {
    shown = recentNotes(notes);
  } else {
    const byRel = new Map(notes.map((note) => [note.rel, note]));
    shown = (hits ?? []).flatMap((rel) => byRel.get(rel) ?? []).slice(0, HIT_LIMIT);
  }
  const folded = foldForSearch(trimmed);
  const matching = commands.filter((command) => foldForSearch(command.label).includes(folded));
  return [...shown.map((note) => ({ kind: 'note' as const, note })), ...matching.map((command) => ({ kind: 'command' as const, command }))];
}

/** The highlighted row after an arrow key, stopping at either end. */
export function moveHighlight(at: number, key: 'ArrowDown' | 'ArrowUp', count: number): number {
  if (count === 0) return 0;
  return key === 'ArrowDown' ? Math.min(at + 1, count - 1) : Math.max(at - 1, 0);
}
