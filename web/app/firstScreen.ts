// The first screen of the library: the list's first cards, how many notes it
// shows and in what order, the sidebar's counts and the folders. The page keeps
// it with the host beside the stamp of the library it shows (see stamp.ts); the
// next start draws it at once while the library is unchanged, before a single
// one of tens of thousands of notes is made, and makes them behind it (see
// `listHeads`). The list and the sidebar then take the order and the counts from
// it, so nothing is sorted or counted again on the page's main thread.
import { bodyHasText, packedFields, type Note } from '../model/note';
import { listExcerpt } from '../model/text';
import { filterKey, type ListFilter } from './select';
import type { SidebarCounts } from './sidebar/derive';

/** The list as a start shows it: every note outside the trash. */
export const START_FILTER: ListFilter = { view: 'all', selectedNotebook: null, statusFilter: 'all', tagFilter: null };
export const START_KEY = filterKey(START_FILTER);

/**
 * Libraries from this many notes on are drawn from their first screen: a smaller
 * one makes its notes within a frame or two, and drawing twice would only cost.
 */
export const FIRST_SCREEN_FROM = 5000;

/** Cards the first screen holds: more than the tallest window shows, with the list's margin below it. */
export const FIRST_CARDS = 48;

/** Where each of `shown` is in `notes` (the library in listing order). */
export function screenOrder(notes: readonly Note[], shown: readonly Note[]): number[] {
  const place = new Map<Note, number>();
  notes.forEach((note, i) => place.set(note, i));
  return shown.map((note) => place.get(note)!);
}

/**
 * The first screen of a library, as JSON: `shown` is what the list shows of it at
 * start (`START_FILTER`), `order` where each of those is in the listing (see
 * `screenOrder`), `counts` the sidebar's counts, `folders` its sorted folders and
 * `stamp` the library's stamp.
 */
export function screenText(shown: readonly Note[], order: readonly number[], counts: SidebarCounts, folders: readonly string[], stamp: string): string {
  const cards = shown.slice(0, FIRST_CARDS);
  let beyondWithText = 0;
  for (let i = cards.length; i < shown.length; i++) if (bodyHasText(shown[i])) beyondWithText++;
  return JSON.stringify({
    stamp,
    cards: cards.map((note) => packedFields(note, bodyHasText(note))),
    excerpts: cards.map(listExcerpt),
    total: shown.length,
    beyondWithText,
    order,
    counts: { ...counts, folders: [...counts.folders] },
    folders,
  });
}

const isCount = (value: unknown): value is number => Number.isInteger(value) && (value as number) >= 0;
const isCounted = (value: unknown) => Array.isArray(value) && value.length === 2 && typeof value[0] === 'string' && isCount(value[1]);

/** The sidebar's counts as a first screen keeps them (see `screenText`), or null when they are not. */
export function readCounts(value: unknown): SidebarCounts | null {
  const c = value as Record<string, unknown> | null;
  const ok =
    typeof c === 'object' &&
    c !== null &&
    [c.all, c.pinned, c.trash].every(isCount) &&
    typeof c.status === 'object' &&
    c.status !== null &&
    Object.values(c.status).every(isCount) &&
    Array.isArray(c.folders) &&
    c.folders.every(isCounted) &&
    Array.isArray(c.tags) &&
    c.tags.every(isCounted);
  return ok ? { ...(c as unknown as SidebarCounts), folders: new Map(c.folders as [string, number][]) } : null;
}
