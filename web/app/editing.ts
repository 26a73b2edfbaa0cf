// The editor's part of the controller: the mounted editor's handle, and the
// image handler that stores a pasted or dropped image beside the open note.
import { imageFileName } from '../editor';
import type { Note } from '../model';
import type { Bridge } from './bridge';

/** What the mounted editor offers the rest of the page. */
export interface EditorHandle {
  focus(): void;
  find?(): void;
}

export interface EditingState {
  editor: EditorHandle | null;
  /** Whether the mounted editor has its view in the page (a while after it mounts, on a page's first). */
  editorPlaced: boolean;
}

export interface EditingActions {
  setEditor(editor: EditorHandle | null): void;
  /** Told by the mounted editor once its view is in the page. */
  setEditorPlaced(): void;
  /** Puts the caret in the editor; asked for while the editor is still loading, once it is in. */
  focusEditor(): void;
  /** Opens the editor's search panel; asked for while the editor is still loading, once it is in. */
  findInEditor(): void;
  /** Stores an image in the open note's notebook; answers the link target, or null (after a toast) when nothing was stored. */
  storeImage(file: Blob & { readonly type: string }): Promise<string | null>;
}

interface EditingDeps {
  get(): { current: Note | null; editor: EditorHandle | null; editorPlaced: boolean; showToast(text: string): void };
  set(patch: Partial<EditingState>): void;
  bridge: Pick<Bridge, 'saveImage'>;
  errorText(reason: unknown): string;
  now?: () => Date;
}

export function editingSlice({ get, set, bridge, errorText, now = () => new Date() }: EditingDeps): EditingState & EditingActions {
  // The editor loads after the first screen: an Enter in the title or a Ctrl+F before then
  // still lands in the text or opens its search, once it is in.
  let wanted: 'focus' | 'find' | null = null;
  const run = (editor: EditorHandle, what: 'focus' | 'find') => (what === 'find' && editor.find ? editor.find() : editor.focus());
  const ask = (what: 'focus' | 'find') => {
    const { editor } = get();
    if (editor) run(editor, what);
    else wanted = what;
  };
  return {
    editor: null,
    editorPlaced: false,

    setEditor(handle) {
      set(handle ? { editor: handle } : { editor: null, editorPlaced: false });
      if (handle && wanted) {
        const what = wanted;
        wanted = null;
        run(handle, what);
      }
    },

    // Told at every view, each note opened: the store is only told of the first.
    setEditorPlaced() {
      const { editor, editorPlaced } = get();
      if (editor && !editorPlaced) set({ editorPlaced: true });
    },

    focusEditor: () => ask('focus'),
    findInEditor: () => ask('find'),

    async storeImage(file) {
      const note = get().current;
      if (!note) return null;
      try {
        return await bridge.saveImage(note.notebook, imageFileName(note.rel, file.type, now()), file);
      } catch (reason) {
        get().showToast(`Couldn't save the image: ${errorText(reason)}`);
        return null;
      }
    },
  };
}
