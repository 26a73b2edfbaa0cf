// Pure rules of the note header: the open note, the tag typed into the tag field.
import type { Note } from '../../model';
import type { AppState } from '../controller';

/**
 * The open note: `current` when it exists, is the note named by `currentRel`
 * and is held whole (a note known by its head is being read; nothing of it shows until then).
 */
export function openNoteOf(state: Pick<AppState, 'current' | 'currentRel'>): Note | null {
  return state.current !== null && !state.current.partial && state.current.rel === state.currentRel ? state.current : null;
}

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
