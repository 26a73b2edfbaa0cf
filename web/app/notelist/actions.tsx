// What the card menu and the bulk bar do. Every change on disk goes through
// the controller's operations (moveNotes, updateNotes, trashNotes, ...).
import { isTrashed, STATUSES, STATUS_LABELS, StatusIcon, type Note, type Status } from '../../model';
import type { Controller } from '../controller';
import type { MenuEntry } from '../menu';
import { countNotes } from '../select';
import { closePrompt, openPicker, openPrompt } from './dialogs';
import { serial } from './queue';
import { selectOnly } from './selection';

/** A tag as typed: one leading `#` dropped, every run of whitespace made a `-`. */
export function cleanTag(text: string): string {
  return text.trim().replace(/^#/, '').replace(/\s+/g, '-');
}

/** One menu entry per status, in their fixed order, each setting that status on the notes. */
export function statusEntries(controller: Controller, rels: readonly string[], own?: Status): MenuEntry[] {
  return STATUSES.map((status) => ({
    label: STATUS_LABELS[status],
    glyph: <StatusIcon status={status} size={15} />,
    disabled: status === own,
    run: () => void serial(() => controller.getState().updateNotes(rels, (note) => ({ ...note, status }))),
  }));
}

/** The right-click menu of a card. */
export function cardMenu(controller: Controller, note: Note): MenuEntry[] {
  const app = () => controller.getState();
  const rels = [note.rel];
  if (isTrashed(note)) {
    return [
      { label: 'Open', run: () => void app().openNote(note.rel) },
      { sep: true },
      { label: 'Restore to Inbox', icon: 'restore', run: () => void serial(() => app().restoreNotes(rels)) },
      { label: 'Delete forever', icon: 'trash', danger: true, run: () => void serial(() => app().deleteNotesForever(rels)) },
    ];
  }
  return [
    { label: 'Open', run: () => void app().openNote(note.rel) },
    { label: 'Move to…', icon: 'move', run: () => openPicker(controller, 'Move to notebook…', rels, note.notebook) },
    {
      label: note.pinned ? 'Unpin' : 'Pin',
      icon: 'pin',
      run: () => void serial(() => app().updateNotes(rels, (n) => ({ ...n, pinned: !n.pinned }))),
    },
    { sep: true },
    ...statusEntries(controller, rels, note.status),
    { sep: true },
    { label: 'Select', icon: 'select', run: () => selectOnly(controller, note.rel) },
    { label: 'Move to Trash', icon: 'trash', danger: true, run: () => void serial(() => app().trashNotes(rels)) },
  ];
}

/** "Move to notebook": the picker for the selection, with no notebook marked current. */
export function moveSelected(controller: Controller, rels: readonly string[]): void {
  openPicker(controller, `Move ${countNotes(rels.length)} to…`, rels, null);
}

/** "Add tag": asks for the tag, then appends it to each note that lacks it. */
export function tagSelected(controller: Controller, rels: readonly string[]): void {
  const list = [...rels];
  openPrompt(`Add a tag to ${countNotes(list.length)}`, 'tag', 'Add tag', (text) => {
    closePrompt();
    const tag = cleanTag(text);
    // "#" alone leaves nothing to add; an empty tag would be written as an empty list item.
    if (!tag) return;
    void serial(() => controller.getState().updateNotes(list, (note) => (note.tags.includes(tag) ? note : { ...note, tags: [...note.tags, tag] })));
  });
}

/** "Pin or unpin": unpins them all when every one is pinned, else pins them all. */
export function pinSelected(controller: Controller, rels: readonly string[]): void {
  void serial(() => {
    // Decided when it runs, on the library as the actions before it left it.
    const chosen = new Set(rels);
    const pinned = !controller.getState().notes.filter((note) => chosen.has(note.rel)).every((note) => note.pinned);
    return controller.getState().updateNotes(rels, (note) => ({ ...note, pinned }));
  });
}

/** Trash, restore or delete forever from the bulk bar, in turn with the other actions. */
export function runOnSelected(controller: Controller, op: 'trashNotes' | 'restoreNotes' | 'deleteNotesForever', rels: readonly string[]): void {
  void serial(() => controller.getState()[op](rels));
}
