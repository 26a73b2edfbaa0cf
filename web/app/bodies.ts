// Whole notes where the list holds heads. The list draws from each note's head
// (its front-matter block and the opening of its body), so only the notes whose
// whole text is needed are read whole: the open note, a snippet once chosen, a
// note about to be rewritten or moved, and the few on screen whose card excerpt
// the head does not settle.
import { excerpt, parseNote, type Note } from '../model';
import type { Bridge } from './bridge';
import { replaceAt } from './select';

export interface BodiesState {
  /** Card excerpts their heads did not settle, by `lateExcerptKey`, once the notes were read whole. */
  lateExcerpts: ReadonlyMap<string, string>;
}

export interface BodiesActions {
  /** Reads a note whose card excerpt its head does not settle; the excerpt joins `lateExcerpts`. */
  askExcerpt(note: Note): void;
  /** The note with its whole body: itself when it has it, else read from disk. Rejects with the host's text. */
  wholeNote(note: Note): Promise<Note>;
  /** Keeps the open note whole from now on; answers the function that stops. */
  keepWhole(): () => void;
}

/** Which late excerpt belongs to a note: its file as it was listed. */
export const lateExcerptKey = (note: Pick<Note, 'rel' | 'modifiedMs'>) => `${note.modifiedMs}\n${note.rel}`;

interface Library {
  notes: Note[];
  current: Note | null;
  lateExcerpts: ReadonlyMap<string, string>;
  showToast(text: string): void;
}

export interface BodiesDeps {
  get(): Library;
  set(patch: Partial<Library>): void;
  subscribe(listener: (state: Library, previous: Library) => void): () => void;
  bridge: Pick<Bridge, 'readNote'>;
  errorText(reason: unknown): string;
}

export function bodiesSlice({ get, set, subscribe, bridge, errorText }: BodiesDeps): BodiesState & BodiesActions {
  // One read per listed file at a time, shared by whoever asks.
  const reading = new Map<string, Promise<Note>>();
  const excerptsAsked = new Set<string>();

  function readWhole(note: Note): Promise<Note> {
    const key = lateExcerptKey(note);
    let read = reading.get(key);
    if (!read) {
      read = bridge.readNote(note.rel).then(({ content, modified_ms }) => parseNote(note.rel, content, modified_ms));
      reading.set(key, read);
      const forget = () => reading.delete(key);
      read.then(forget, forget);
    }
    return read;
  }

  /** Puts the whole record in place of the head it was read for, when the list still holds that head. */
  function settle(head: Note, whole: Note) {
    const { notes, current } = get();
    // The record itself is looked for: a map of every rel would cost far more, for one note.
    const at = notes.indexOf(head);
    const patch: Partial<Library> = {};
    if (at >= 0) patch.notes = replaceAt(notes, at, whole);
    if (current === head) patch.current = whole;
    if (patch.notes || patch.current) set(patch);
  }

  function complete(head: Note) {
    readWhole(head).then(
      (whole) => settle(head, whole),
      (reason: unknown) => {
        if (get().current === head) get().showToast(errorText(reason));
      },
    );
  }

  return {
    lateExcerpts: new Map(),

    askExcerpt(note) {
      const key = lateExcerptKey(note);
      if (!note.partial || excerptsAsked.has(key)) return;
      excerptsAsked.add(key);
      readWhole(note).then(
        (whole) => set({ lateExcerpts: new Map(get().lateExcerpts).set(key, excerpt(whole.body)) }),
        // Gone or unreadable: the card shows no excerpt, and the next listing asks again.
        () => excerptsAsked.delete(key),
      );
    },

    wholeNote(note) {
      return note.partial ? readWhole(note) : Promise.resolve(note);
    },

    keepWhole() {
      const look = (state: Library, previous: Library | null) => {
        if (state.current?.partial && state.current !== previous?.current) complete(state.current);
      };
      look(get(), null);
      return subscribe(look);
    },
  };
}
