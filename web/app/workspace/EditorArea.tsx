// Below the top bar: the open note (header and panes), or why there is none.
import { useEffect, useRef } from 'react';
import { isTrashed, notebookOf } from '../../model';
import { useApp } from '../context';
import { Icon } from '../icons';
import { dragRegion } from './drag';
import { openNoteOf } from './header';
import { NoteHeader } from './NoteHeader';
import { useWorkspace } from './store';

export function EditorArea() {
  const loadError = useApp((s) => s.loadError);
  const loaded = useApp((s) => s.loaded);
  const rel = useApp((s) => openNoteOf(s)?.rel ?? null);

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
  const showEditor = mode !== 'read' && !trashed;
  const showPreview = mode !== 'write' || trashed;
  return (
    <div className="doc">
      <NoteHeader trashed={trashed} />
      <div className={showEditor && showPreview ? 'panes split' : 'panes'}>
        {showEditor && (
          <div className="pane editor-pane" data-editor="">
            <BodyEditor />
          </div>
        )}
        {showPreview && (
          <div className="pane preview-pane">
            <PlainPreview />
          </div>
        )}
      </div>
    </div>
  );
}

/** The note's text as a plain text area (the Markdown editor takes its place when it lands). */
function BodyEditor() {
  const body = useApp((s) => openNoteOf(s)?.body ?? '');
  const editCurrent = useApp((s) => s.editCurrent);
  const setEditor = useApp((s) => s.setEditor);
  const area = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    setEditor({ focus: () => area.current?.focus() });
    return () => setEditor(null);
  }, [setEditor]);

  return (
    <textarea
      ref={area}
      className="body-input"
      data-testid="body"
      aria-label="Note text"
      dir="auto"
      spellCheck={false}
      placeholder="Start writing…"
      value={body}
      onChange={(event) => editCurrent({ body: event.target.value })}
    />
  );
}

/** The note's text as written (the rendered preview takes its place when it lands). */
function PlainPreview() {
  const body = useApp((s) => openNoteOf(s)?.body ?? '');
  return (
    <article className="preview plain" dir="auto" aria-label="Preview">
      {body}
    </article>
  );
}
