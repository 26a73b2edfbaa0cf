// The bar above the open note: where it lives, whether it is saved, what can
// be done with it, the view mode and the window controls.
import { isTrashed, notebookOf } from '../../model';
import { useApp } from '../context';
import type { SaveState } from '../controller';
import { Icon } from '../icons';
import { dragRegion } from './drag';
import { ExportMenu } from './ExportMenu';
import { openNoteReading, shownNoteOf } from './header';
import { useInert } from './inert';
import { useWorkspace, VIEW_MODES, type ViewMode } from './store';
import { WindowControls } from './WindowControls';

const SAVE_TEXT: Record<SaveState, string> = { saving: 'Saving…', error: 'Not saved', saved: 'Saved' };
const MODE_LABELS: Record<ViewMode, string> = { write: 'Write', split: 'Split', read: 'Read' };

export function TopBar() {
  const rel = useApp((s) => shownNoteOf(s)?.rel ?? null);
  const trashed = rel !== null && isTrashed({ notebook: notebookOf(rel) });
  return (
    <div className="topbar" {...dragRegion}>
      {rel !== null && (
        <>
          <span className="crumb mono" title={rel} dir="ltr">
            {rel}
          </span>
          <SaveIndicator />
        </>
      )}
      <div className="fill" />
      {rel !== null && (trashed ? <TrashedActions /> : <NoteActions />)}
      <WindowControls />
    </div>
  );
}

function SaveIndicator() {
  const saveState = useApp((s) => s.saveState);
  return (
    <span className={`saved ${saveState}`} data-testid="save-state">
      <span className="dot" aria-hidden="true" />
      {SAVE_TEXT[saveState]}
    </span>
  );
}

function NoteActions() {
  const actions = useActionsRef();
  const pinned = useApp((s) => shownNoteOf(s)?.pinned === true);
  const editCurrent = useApp((s) => s.editCurrent);
  const flushSave = useApp((s) => s.flushSave);
  const removeCurrent = useApp((s) => s.removeCurrent);
  const openHistory = useApp((s) => s.openHistory);
  const pin = pinned ? 'Unpin' : 'Pin';
  return (
    <div className="actions" ref={actions}>
      <button type="button" className={pinned ? 'small-btn pinned' : 'small-btn'} aria-label={pin} title={pin} onClick={() => editCurrent({ pinned: !pinned })}>
        <Icon name="pin" size={16} />
      </button>
      <ExportMenu />
      <button
        type="button"
        className="small-btn"
        aria-label="History"
        title="History"
        onClick={() => void flushSave().then(openHistory)}
      >
        <Icon name="history" size={16} />
      </button>
      <button type="button" className="small-btn" aria-label="Move to Trash" title="Move to Trash" data-testid="trash" onClick={() => void removeCurrent()}>
        <Icon name="trash" size={16} />
      </button>
      <ModeSwitch />
    </div>
  );
}

function ModeSwitch() {
  const mode = useWorkspace((s) => s.mode);
  const setMode = useWorkspace((s) => s.setMode);
  return (
    <div className="pill-group slide" role="group" aria-label="View mode" style={{ ['--idx' as string]: VIEW_MODES.indexOf(mode) }}>
      {VIEW_MODES.map((m) => (
        <button key={m} type="button" className={m === mode ? 'on' : undefined} aria-pressed={m === mode} onClick={() => setMode(m)}>
          {MODE_LABELS[m]}
        </button>
      ))}
    </div>
  );
}

// A note known by its head shows where it lives; what is done with it waits until it is read whole.
const useActionsRef = () => useInert<HTMLDivElement>(useApp(openNoteReading));

function TrashedActions() {
  const actions = useActionsRef();
  const restoreCurrent = useApp((s) => s.restoreCurrent);
  const removeCurrent = useApp((s) => s.removeCurrent);
  return (
    <div className="actions" ref={actions}>
      <button type="button" className="btn" aria-label="Restore" title="Restore to Inbox" data-testid="restore" onClick={() => void restoreCurrent()}>
        <Icon name="restore" size={15} />
        Restore
      </button>
      <button type="button" className="btn danger" aria-label="Delete forever" title="Delete forever" data-testid="delete-forever" onClick={() => void removeCurrent()}>
        <Icon name="trash" size={15} />
        Delete forever
      </button>
    </div>
  );
}
