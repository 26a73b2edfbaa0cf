// Selection in the note list: what a click on a card does, which notes a bulk
// action or a drag takes, and the reset when the list starts afresh.
import type { Note } from '../../model';
import type { Controller } from '../controller';
import { filterKey } from '../select';

export interface Selection {
  selecting: boolean;
  selected: ReadonlySet<string>;
  selectionAnchor: string | null;
}

export interface ClickKeys {
  ctrl: boolean;
  shift: boolean;
}

export type ClickOutcome = { open: string } | { selection: Selection };

/**
 * What a click on the card `rel` does. `shown` is the list's rels in order.
 * A plain click outside selection mode opens the note; anything else selects:
 * Shift adds the range from the anchor when the anchor is still listed,
 * otherwise the card is toggled; every click without Shift moves the anchor.
 */
export function clickOutcome(state: Selection, shown: readonly string[], rel: string, keys: ClickKeys): ClickOutcome {
  if (!state.selecting && !keys.ctrl && !keys.shift) return { open: rel };
  const selected = new Set(state.selected);
  const from = keys.shift && state.selectionAnchor !== null ? shown.indexOf(state.selectionAnchor) : -1;
  const to = shown.indexOf(rel);
  if (from >= 0 && to >= 0) {
    for (let i = Math.min(from, to); i <= Math.max(from, to); i++) selected.add(shown[i]);
  } else if (selected.has(rel)) {
    selected.delete(rel);
  } else {
    selected.add(rel);
  }
  return { selection: { selecting: true, selected, selectionAnchor: keys.shift ? state.selectionAnchor : rel } };
}

/** Runs a click on a card against the controller. */
export function clickCard(controller: Controller, event: { ctrlKey: boolean; metaKey?: boolean; shiftKey: boolean }, rel: string, shown: readonly Note[]): void {
  const app = controller.getState();
  const outcome = clickOutcome(
    app,
    shown.map((note) => note.rel),
    rel,
    { ctrl: event.ctrlKey || event.metaKey === true, shift: event.shiftKey },
  );
  if ('open' in outcome) void app.openNote(outcome.open);
  else controller.setState(outcome.selection);
}

/** The selected notes in list order: what every bulk action works on. */
export function selectedInOrder(shown: readonly Note[], selected: ReadonlySet<string>): string[] {
  if (selected.size === 0) return [];
  return shown.filter((note) => selected.has(note.rel)).map((note) => note.rel);
}

/** The rels a drag of the card `rel` carries: the whole selection when the card is part of it, else the card alone. */
export function draggedRels(shown: readonly Note[], selected: ReadonlySet<string>, rel: string): string[] {
  return selected.has(rel) ? selectedInOrder(shown, selected) : [rel];
}

/** Selection mode on or off; either way nothing stays selected. */
export function toggleSelecting(controller: Controller): void {
  controller.setState((app) => ({ selecting: !app.selecting, selected: new Set<string>() }));
}

/** Leaves selection mode ("Done"). */
export function stopSelecting(controller: Controller): void {
  controller.setState({ selecting: false, selected: new Set<string>() });
}

/** Selection mode with only `rel` selected and anchored (the card menu's "Select"). */
export function selectOnly(controller: Controller, rel: string): void {
  controller.setState({ selecting: true, selected: new Set([rel]), selectionAnchor: rel });
}

/** "Select all": every shown note, or none when all of them already were. */
export function toggleAll(controller: Controller, shown: readonly Note[]): void {
  const { selected } = controller.getState();
  const all = shown.length > 0 && shown.every((note) => selected.has(note.rel));
  controller.setState({ selected: all ? new Set<string>() : new Set(shown.map((note) => note.rel)) });
}

/**
 * Empties the selection and drops the anchor whenever the view, notebook,
 * status or tag filter changes; selection mode itself stays. Returns the
 * unsubscribe.
 */
export function watchFilterKey(controller: Controller): () => void {
  let key = filterKey(controller.getState());
  return controller.subscribe((app) => {
    const next = filterKey(app);
    if (next === key) return;
    key = next;
    if (app.selected.size > 0 || app.selectionAnchor !== null) controller.setState({ selected: new Set<string>(), selectionAnchor: null });
  });
}
