// Below the top bar: the open note (header and panes), or why there is none.
import { lazy, Suspense, useCallback, useMemo, useRef } from 'react';
import { Editor, FormattingToolbar, type EditorHandle, type Snippet } from '../../editor';
import { isTrashed, notebookOf } from '../../model';
import { useSetting } from '../../settings';
import { useApp } from '../context';
import { showsLibrary } from '../screen';
import { filterInStep } from '../select';
import { Icon } from '../icons';
import { dragRegion } from './drag';
import { openNoteOf, shownNoteOf } from './header';
import { NoteHeader } from './NoteHeader';
import { useWorkspace } from './store';

// The renderer and its rules load with the first preview, not with the window.
const NotePreview = lazy(() => import('./NotePreview').then((module) => ({ default: module.NotePreview })));

// The snippets notebook's notes, for the slash menu: a keystroke in any other note costs no pass over the library.
const snippetsOf = filterInStep((note) => note.notebook === 'snippets');

export function EditorArea() {
  const loadError = useApp((s) => s.loadError);
  const loaded = useApp(showsLibrary);
  const rel = useApp((s) => shownNoteOf(s)?.rel ?? null);

  if (loadError) {
    return (
      <div className="no-note error" role="alert" {...dragRegion}>
        <p>Couldn't open the notes folder.</p>
        <p className="mono">{loadError}</p>
      </div>
    );
  }
  if (rel === null) {
    return (
      <div className="no-note" {...dragRegion}>
        {loaded && (
          <>
            <span className="no-note-art" aria-hidden="true">
              <Icon name="notes" size={22} />
            </span>
            <p>
              Pick a note, or press <kbd className="mono">Ctrl N</kbd> for a new one.
            </p>
          </>
        )}
      </div>
    );
  }
  // Keyed by the note: another note gets a new document (and a new editor).
  return <Doc key={rel} trashed={isTrashed({ notebook: notebookOf(rel) })} />;
}

function Doc({ trashed }: { trashed: boolean }) {
  const mode = useWorkspace((s) => s.mode);
  // The header draws from the note's head; the text waits until the note is read whole.
  const whole = useApp((s) => openNoteOf(s) !== null);
  const editor = useRef<EditorHandle | null>(null);
  const showEditor = mode !== 'read' && !trashed;
  const showPreview = mode !== 'write' || trashed;
  return (
    <div className="doc">
      <NoteHeader trashed={trashed} />
      {showEditor && <FormattingToolbar editor={() => editor.current} />}
      <div className={showEditor && showPreview ? 'panes split' : 'panes'}>
        {showEditor && (
          <div className="pane editor-pane" data-editor="">
            {whole && <BodyEditor editor={editor} />}
          </div>
        )}
        {showPreview && (
          <div className="pane preview-pane">
            <Suspense fallback={null}>
              <NotePreview trashed={trashed} />
            </Suspense>
          </div>
        )}
      </div>
    </div>
  );
}

/** The Markdown editor on the open note's body, with the settings and snippets it reads. */
function BodyEditor({ editor }: { editor: React.MutableRefObject<EditorHandle | null> }) {
  const rel = useApp((s) => openNoteOf(s)?.rel ?? '');
  const body = useApp((s) => openNoteOf(s)?.body ?? '');
  // A restored version is a new document for the editor, not an edit of the one it holds.
  const restores = useApp((s) => s.restoreCount);
  const snippetNotes = useApp((s) => snippetsOf(s.notes));
  const wholeNote = useApp((s) => s.wholeNote);
  // A snippet known by its head is read whole once chosen.
  const snippets = useMemo(
    () => snippetNotes.map((note): Snippet => ({ title: note.title, body: note.partial ? () => wholeNote(note).then((whole) => whole.body) : note.body })),
    [snippetNotes, wholeNote],
  );
  const editCurrent = useApp((s) => s.editCurrent);
  const setEditor = useApp((s) => s.setEditor);
  const setEditorPlaced = useApp((s) => s.setEditorPlaced);
  const storeImage = useApp((s) => s.storeImage);
  const lineNumbers = useSetting('lineNumbers');
  const wrap = useSetting('lineWrap');
  const slash = useSetting('slashMenu');

  const attach = useCallback(
    (handle: EditorHandle | null) => {
      editor.current = handle;
      setEditor(handle);
    },
    [editor, setEditor],
  );

  return (
    <Suspense fallback={null}>
      <Editor
        ref={attach}
        docKey={`${rel}\n${restores}`}
        value={body}
        onChange={(text) => editCurrent({ body: text })}
        snippets={snippets}
        lineNumbers={lineNumbers}
        wrap={wrap}
        slash={slash}
        onImage={storeImage}
        onPlaced={setEditorPlaced}
      />
    </Suspense>
  );
}
