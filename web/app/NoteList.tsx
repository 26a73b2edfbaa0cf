// Middle column: the notes of the chosen view, newest first, and the actions that make notes.
import { displayName, excerpt, hasArabic, relativeTime, StatusIcon } from '../model';
import { useApp } from './context';
import { countNotes, shownNotes, templateNotes, viewFolder } from './select';

export function NoteList() {
  const app = useApp((s) => s);
  const shown = shownNotes(app.notes, app);
  const templates = templateNotes(app.notes);
  const heading =
    app.view === 'trash'
      ? 'Trash'
      : app.view === 'pinned'
        ? 'Pinned'
        : app.selectedNotebook !== null
          ? displayName(app.selectedNotebook)
          : viewFolder(app.view) !== null
            ? displayName(viewFolder(app.view))
            : 'All notes';

  return (
    <section className="list" aria-label="Notes">
      <div className="list-head">
        <h1 className={hasArabic(heading) ? 'ar' : undefined}>{heading}</h1>
        <span className="count" data-testid="note-count">
          {countNotes(shown.length)}
        </span>
      </div>
      <div className="list-actions">
        {app.view === 'trash' ? (
          <button type="button" className="btn danger-btn" data-testid="empty-trash" onClick={() => void app.confirmEmptyTrash()}>
            Empty trash
          </button>
        ) : (
          <button type="button" className="btn new-btn" data-testid="new-note" title="New note (Ctrl N)" onClick={() => void app.newNote()}>
            New
          </button>
        )}
        <button type="button" className="btn" data-testid="dev-log" onClick={() => void app.openDevLog()}>
          Dev log
        </button>
        {templates.length > 0 && (
          <select
            className="btn"
            aria-label="New note from template"
            data-testid="template"
            value=""
            onChange={(event) => void app.newFromTemplate(event.target.value)}
          >
            <option value="">From template…</option>
            {templates.map((note) => (
              <option key={note.rel} value={note.rel}>
                {note.title}
              </option>
            ))}
          </select>
        )}
      </div>
      <div className="note-list">
        {!app.loaded ? (
          <p className="empty">Loading…</p>
        ) : shown.length === 0 ? (
          <p className="empty">{app.view === 'trash' ? 'Trash is empty.' : 'No notes here yet.'}</p>
        ) : (
          shown.map((note) => (
            <button
              key={note.rel}
              type="button"
              className={note.rel === app.currentRel ? 'note-card on' : 'note-card'}
              data-testid="note-item"
              data-rel={note.rel}
              onClick={() => void app.openNote(note.rel)}
            >
              <span className="card-title">
                <StatusIcon status={note.status} />
                <span className={hasArabic(note.title) ? 'ar' : undefined}>{note.title}</span>
              </span>
              <span className="card-excerpt">{excerpt(note.body)}</span>
              <span className="card-age">{relativeTime(note.updated)}</span>
            </button>
          ))
        )}
      </div>
    </section>
  );
}
