// Pure rules of the note header: the open note, the tag typed into the tag field.
import type { Note } from '../../model';
import type { AppState } from '../controller';

/**
 * The open note as far as it is known: `current` when it exists and is the note
 * named by `currentRel`, whole or still only its head (then being read whole).
 * What its head holds (title, status, notebook, tags, pin) is drawn from it.
 */
export function shownNoteOf(state: Pick<AppState, 'current' | 'currentRel'>): Note | null {
  return state.current !== null && state.current.rel === state.currentRel ? state.current : null;
}

/**
 * The open note held whole: what is edited, previewed or exported. A note known by
 * its head shows its header, but nothing of it is acted on until it is read whole.
 */
export function openNoteOf(state: Pick<AppState, 'current' | 'currentRel'>): Note | null {
  const note = shownNoteOf(state);
  return note !== null && !note.partial ? note : null;
}

/** Whether the open note is still known only by its head. */
export const openNoteReading = (state: Pick<AppState, 'current' | 'currentRel'>) => shownNoteOf(state)?.partial === true;

/**
 * The tag a draft stands for: trimmed, one leading "#" dropped, every run of
 * white space turned into "-". Empty when nothing is left.
 */
export function tagFromDraft(draft: string): string {
  // Trimmed again after the "#", so "# idea" is "idea" rather than "-idea".
  return draft.trim().replace(/^#/, '').trim().replace(/\s+/g, '-');
}

/** The tags after adding the draft's tag, or null when there is nothing to add. */
export function tagsWithDraft(tags: readonly string[], draft: string): string[] | null {
  const tag = tagFromDraft(draft);
  if (tag === '' || tags.includes(tag)) return null;
  return [...tags, tag];
}
