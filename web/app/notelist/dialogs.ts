// The two small dialogs of the note list, each open at most once: the
// notebook picker (where to move notes) and the one-line prompt.
import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import { displayName } from '../../model';
import type { Controller } from '../controller';
import { serial } from './queue';

export interface PickerRequest {
  title: string;
  /** The notebook the notes are in now, marked "current"; null for a mixed selection. */
  current: string | null;
  pick(notebook: string): void;
}

export interface PromptRequest {
  title: string;
  placeholder: string;
  action: string;
  initial: string;
  /** Receives the trimmed, non-empty text. */
  submit(text: string): void;
}

export interface ListDialogs {
  picker: PickerRequest | null;
  prompt: PromptRequest | null;
}

export const dialogStore = createStore<ListDialogs>(() => ({ picker: null, prompt: null }));

export const useListDialogs = <T>(select: (dialogs: ListDialogs) => T): T => useStore(dialogStore, select);

/** Shows the notebook picker; a pick closes it and moves the notes there. */
export function openPicker(controller: Controller, title: string, rels: readonly string[], current: string | null): void {
  const list = [...rels];
  dialogStore.setState({
    picker: {
      title,
      current,
      pick(notebook) {
        closePicker();
        void serial(() => controller.getState().moveNotes(list, notebook));
      },
    },
  });
}

export function closePicker(): void {
  dialogStore.setState({ picker: null });
}

/** Shows the prompt; `submit` gets the trimmed text, and decides itself whether to close. */
export function openPrompt(title: string, placeholder: string, action: string, submit: (text: string) => void, initial = ''): void {
  dialogStore.setState({ prompt: { title, placeholder, action, initial, submit } });
}

export function closePrompt(): void {
  dialogStore.setState({ prompt: null });
}

/** Notebooks whose rel or shown name contains the query (trimmed, any letter case); all of them for an empty query. */
export function matchNotebooks(notebooks: readonly string[], query: string): string[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...notebooks];
  return notebooks.filter((rel) => rel.toLowerCase().includes(q) || displayName(rel).toLowerCase().includes(q));
}

/** The highlighted entry after a key press in the picker: Down and Up move it and stop at the ends. */
export function moveHighlight(at: number, key: string, count: number): number {
  if (count === 0) return 0;
  if (key === 'ArrowDown') return Math.min(at + 1, count - 1);
  if (key === 'ArrowUp') return Math.max(at - 1, 0);
  return at;
}
