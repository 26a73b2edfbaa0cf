// The note list: cards of the chosen view, selection and bulk actions, the
// notebook picker and the prompt. `<NoteList/>` draws its two dialogs itself,
// inside the window frame, so nothing else needs to mount them.
import './notelist.css';

export { NoteList, listHeading } from './NoteList';
export { NOTES_TYPE } from './CardList';
export { openPicker, openPrompt, closePicker, closePrompt, dialogStore, type PickerRequest, type PromptRequest } from './dialogs';
export { clickCard, clickOutcome, selectedInOrder, draggedRels, watchFilterKey, type Selection } from './selection';
export { cardMenu, cleanTag } from './actions';
export { serial } from './queue';
