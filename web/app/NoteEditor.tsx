// Right column: the open note's header (title, status, pin, notebook, actions) and its text.
import { useEffect, useRef } from 'react';
import { isTrashed, STATUSES, statusLabel, type Status } from '../model';
import { useApp } from './context';
import { notebookChoices } from './select';

const SAVE_TEXT = { saved: 'Saved', saving: 'Saving…', error: 'Not saved' } as const;

export function NoteEditor() {
  const app = useApp((s) => s);
  const body = useRef<HTMLTextAreaElement>(null);
  const setEditor = app.setEditor;

  useEffect(() => {
    setEditor({ focus: () => body.current?.focus() });
    return () => setEditor(null);
  }, [setEditor]);

  if (app.loadError) {
    return (
      <main className="editor">
        <div className="load-error" role="alert">
          <p>Couldn't open the notes folder.</p>
          <p className="mono">{app.loadError}</p>
        </div>
      </main>
    );
  }

  const note = app.current && app.current.rel === app.currentRel ? app.current : null;
  if (!note) {
    return (
      <main className="editor">
        <p className="empty">{app.loaded ? 'No note open.' : ''}</p>
      </main>
    );
  }

  const trashed = isTrashed(note);
  const choices = notebookChoices(app.folders);
  if (!trashed && !choices.includes(note.notebook)) choices.unshift(note.notebook);

  return (
    <main className="editor">
      <div className="top-bar">
        <span className={`save-state ${app.saveState}`} data-testid="save-state">
          {SAVE_TEXT[app.saveState]}
        </span>
        {trashed ? (
          <>
            <button type="button" className="btn" data-testid="restore" onClick={() => void app.restoreCurrent()}>
              Restore
            </button>
            <button type="button" className="btn danger-btn" data-testid="delete-forever" onClick={() => void app.removeCurrent()}>
              Delete forever
            </button>
          </>
        ) : (
          <button type="button" className="btn" data-testid="trash" onClick={() => void app.removeCurrent()}>
            Move to Trash
          </button>
        )}
      </div>
      <div className="note-head">
        <input
          className="title-input"
          data-testid="title"
          aria-label="Title"
          value={note.title}
          readOnly={trashed}
          onChange={(event) => app.editCurrent({ title: event.target.value })}
        />
        <div className="note-meta">
          <select
            aria-label="Status"
            data-testid="status"
            value={note.status}
            disabled={trashed}
            onChange={(event) => app.editCurrent({ status: event.target.value as Status })}
          >
            {STATUSES.map((status) => (
              <option key={status} value={status}>
                {statusLabel(status)}
              </option>
            ))}
          </select>
          <label className="pin">
            <input type="checkbox" checked={note.pinned} disabled={trashed} onChange={(event) => app.editCurrent({ pinned: event.target.checked })} />
            Pinned
          </label>
          {!trashed && (
            <select
              aria-label="Notebook"
              data-testid="notebook"
              value={note.notebook}
              onChange={(event) => void app.moveNotes([note.rel], event.target.value)}
            >
              {choices.map((folder) => (
                <option key={folder} value={folder}>
                  {folder || 'Notes'}
                </option>
              ))}
            </select>
          )}
          {note.tags.length > 0 && <span className="tags">{note.tags.map((tag) => `#${tag}`).join(' ')}</span>}
        </div>
      </div>
      <textarea
        ref={body}
        className="body-input mono"
        data-testid="body"
        aria-label="Note text"
        dir="auto"
        spellCheck={false}
        value={note.body}
        readOnly={trashed}
        onChange={(event) => app.editCurrent({ body: event.target.value })}
      />
    </main>
  );
}
