// The middle column: heading, filter chips, the cards and, while selecting, the bulk bar.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useShallow } from 'zustand/react/shallow';
import { displayName, hasArabic, isTrashed, STATUS_LABELS, StatusIcon } from '../../model';
import { useApp, useController } from '../context';
import { showsLibrary } from '../screen';
import { Icon } from '../icons';
import { createShownNotes, filterKey, viewFolder, type ListFilter } from '../select';
import { dragRegion } from '../workspace/drag';
import { BulkBar } from './BulkBar';
import { CardList } from './CardList';
import { NotebookPicker, PromptDialog } from './ListDialogs';
import { toggleAll, toggleSelecting, watchFilterKey } from './selection';

/** The list's heading for the chosen view and notebook. */
export function listHeading(filter: Pick<ListFilter, 'view' | 'selectedNotebook'>): string {
  if (filter.view === 'trash') return 'Trash';
  if (filter.view === 'pinned') return 'Pinned';
  if (filter.selectedNotebook !== null) return displayName(filter.selectedNotebook);
  const folder = viewFolder(filter.view);
  return folder !== null ? displayName(folder) : 'All notes';
}

// One element for every render: the dialogs follow their own store, not the list's.
const DIALOGS = (
  <>
    <NotebookPicker />
    <PromptDialog />
  </>
);

export function NoteList() {
  const controller = useController();
  const shownOf = useMemo(() => createShownNotes(), []);
  const filter = useApp(
    useShallow((s) => ({ view: s.view, selectedNotebook: s.selectedNotebook, statusFilter: s.statusFilter, tagFilter: s.tagFilter })),
  );
  const notes = useApp((s) => s.notes);
  const loaded = useApp(showsLibrary);
  const busy = useApp((s) => !s.loaded);
  // The first screen holds the list's first cards, and knows how many follow.
  const screen = useApp((s) => s.firstScreen);
  const currentRel = useApp((s) => s.currentRel);
  const selecting = useApp((s) => s.selecting);
  const selected = useApp((s) => s.selected);
  // The first screen's cards until it is left, the library's notes behind it already in.
  const shown = shownOf({ notes: screen ? screen.notes : notes, ...filter });

  useEffect(() => watchFilterKey(controller), [controller]);

  // The dialogs belong inside the window frame, above the columns.
  const section = useRef<HTMLElement>(null);
  const [frame, setFrame] = useState<Element | null>(null);
  useLayoutEffect(() => setFrame(section.current?.closest('.window') ?? document.body), []);

  const heading = listHeading(filter);
  const inTrash = filter.view === 'trash';
  const picked = selecting && selected.size > 0 ? shown.reduce((n, note) => n + (selected.has(note.rel) ? 1 : 0), 0) : 0;
  const hasTrash = inTrash && (shown.length > 0 || notes.some(isTrashed));

  return (
    <section className={selecting ? 'list selecting-bar' : 'list'} aria-label="Notes" aria-busy={busy} ref={section}>
      <div className="list-head" {...dragRegion}>
        <h2 className={hasArabic(heading) ? 'list-title ar' : 'list-title'} dir="auto">
          {heading}
        </h2>
        {/* Until the library arrives there is no count to give: "0" would say the library is empty. */}
        <span className="list-count">{loaded ? (screen?.total ?? shown.length) : '…'}</span>
        <span className="list-fill" />
        {selecting && shown.length > 0 && (
          <label className="select-all" title="Select all">
            <input
              type="checkbox"
              aria-label="Select all"
              checked={picked > 0 && picked === shown.length}
              ref={(box) => {
                if (box) box.indeterminate = picked > 0 && picked < shown.length;
              }}
              onChange={() => toggleAll(controller, shown)}
            />
          </label>
        )}
        <button
          type="button"
          className={selecting ? 'small-btn on' : 'small-btn'}
          aria-pressed={selecting}
          aria-label="Select notes"
          title={selecting ? 'Done selecting' : 'Select notes'}
          onClick={() => toggleSelecting(controller)}
        >
          <Icon name="select" size={16} />
        </button>
        {inTrash && hasTrash && !selecting && (
          <button type="button" className="btn danger-btn" onClick={() => void controller.getState().confirmEmptyTrash()}>
            Empty trash
          </button>
        )}
        {!inTrash && !selecting && (
          <button
            type="button"
            className="new-btn"
            aria-label="New note"
            title="New note (Ctrl N)"
            onClick={() => void controller.getState().newNote()}
          >
            <Icon name="plus" size={15} />
            New
          </button>
        )}
      </div>
      {(filter.statusFilter !== 'all' || filter.tagFilter !== null) && (
        <div className="filters">
          {filter.statusFilter !== 'all' && (
            <button type="button" title="Show every status" onClick={() => controller.setState({ statusFilter: 'all' })}>
              <StatusIcon status={filter.statusFilter} size={13} />
              {STATUS_LABELS[filter.statusFilter]}
              <span className="chip-x" aria-hidden="true">
                ×
              </span>
            </button>
          )}
          {filter.tagFilter !== null && (
            <button type="button" title="Show every tag" onClick={() => controller.setState({ tagFilter: null })}>
              <span className={hasArabic(filter.tagFilter) ? 'ar' : undefined}>#{filter.tagFilter}</span>
              <span className="chip-x" aria-hidden="true">
                ×
              </span>
            </button>
          )}
        </div>
      )}
      {!loaded ? (
        <div className="note-list list-empty list-loading" role="status">
          <p>Loading notes…</p>
        </div>
      ) : shown.length === 0 ? (
        <div className="note-list list-empty">
          <p>
            {inTrash ? 'Trash is empty.' : 'No notes here yet.'}
            {!inTrash && (
              <>
                <br />
                <kbd className="mono">Ctrl N</kbd>
              </>
            )}
          </p>
        </div>
      ) : (
        // A new list for every filter: it starts at the top and its cards rise in again.
        <CardList
          key={filterKey(filter)}
          shown={shown}
          beyond={screen ? { count: screen.total - shown.length, withText: screen.beyondWithText } : undefined}
          currentRel={currentRel}
          selecting={selecting}
          selected={selected}
        />
      )}
      {selecting && <BulkBar shown={shown} inTrash={inTrash} />}
      {frame && createPortal(DIALOGS, frame)}
    </section>
  );
}
